// main of the fault tests and the random driving: the mount namespace is entered before Qt
// starts any thread, and the window runs on the offscreen platform.
#include "robustness_support.hpp"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace heptapak::testing {

bool FillUp(const QString& folder) {
    const std::string path = (folder + "/filler").toStdString();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    char block[4096] = {};
    // Bounded: the scratch file systems are a few hundred KB at most.
    bool full = false;
    for (int i = 0; i < 1 << 16 && !full; ++i) full = write(fd, block, sizeof block) < 0 && errno == ENOSPC;
    // Then byte by byte, in case the last block only partly fitted.
    while (full && write(fd, block, 1) == 1) {
    }
    close(fd);
    return full;
}

}  // namespace heptapak::testing

int main(int argc, char** argv) {
    heptapak::testing::MountsUnavailable();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
