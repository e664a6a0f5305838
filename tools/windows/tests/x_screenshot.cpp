// x_screenshot FILE.png: the whole screen of the X display in DISPLAY, as a PNG file. The
// windows of programs under Wine are real X windows, so this is how the tests look at them.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_screenshot FILE.png\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  if (screen.isNull() || !screen.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "x_screenshot: cannot grab the screen into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
