// Pictures on the pages: the series stepped with "<<" and ">>", page 7's two slots stepping
// apart, and what is actually painted, read back from the page's pixels.
#include <memory>

#include <QImage>
#include <QPainter>

#include "model/upgrade_config.h"
#include "wizard/picture_store.h"
#include "wizard_bitmap_support.h"
#include "wizard_test_support.h"

namespace {

const std::uint32_t kColours[] = {0xC00000, 0x00A000, 0x0000C0, 0xC0C000};

PictureImage Picture(const std::vector<std::uint8_t>& bytes) {
    PictureImage picture;
    picture.nSize = bytes.size();
    picture.pBytes = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
    std::copy(bytes.begin(), bytes.end(), picture.pBytes.get());
    return picture;
}

// Fills picture list nList with solid pictures of the given colours (40 × 30 pixels).
void StorePictures(int nList, std::initializer_list<std::uint32_t> colours) {
    std::string names;
    for (std::uint32_t rgb : colours) {
        g_pictureStore.lists[nList].push_back(Picture(MakeSolidBitmap(40, 30, rgb)));
        names += "picture.bmp\n";
    }
    g_config.picture_list[nList] = names;
}

class FigurePages : public testing::Test {
protected:
    void SetUp() override {
        g_config = UpgradeConfig{};
        g_config.download_mode = DOWNLOAD_MODE_MANUAL;
        g_pictureStore.Clear();
        SetLanguage(LANGUAGE_ENGLISH);
    }
    void TearDown() override {
        m_sheet.reset();
        g_pictureStore.Clear();
    }
    void Open(int nPage) {
        m_sheet = std::make_unique<CZTPropSheet>(m_services.Services(), m_midiOut);
        m_sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.get()));
        m_sheet->GoToPage(nPage);
        ASSERT_EQ(m_sheet->GetCurPage(), nPage);
    }
    CZTPropPage& Page() { return m_sheet->GetActivePage(); }
    QWidget* Button(std::int32_t nID) { return Page().GetDlgItem(nID); }
    void Click(std::int32_t nID) { QTest::mouseClick(Button(nID), Qt::LeftButton); }

    // The colour painted just inside the top-left corner of slot s.
    QRgb SlotColour(int s) {
        const QImage image = Page().grab().toImage();
        const PixelRect& rect = Page().m_rcFigure[s];
        return image.pixel(rect.left + 3, rect.top + 3) & 0xFFFFFF;
    }
    QRgb Background() { return Page().palette().color(QPalette::Window).rgb() & 0xFFFFFF; }

    // Checks the slot's position, the state of its two buttons and the picture shown.
    void ExpectSlot(int s, int nIndex, bool bPrevEnabled, bool bNextEnabled) {
        const std::int32_t nPrev = s == 0 ? 1011 : 1013;
        EXPECT_EQ(Page().m_nFigureIndex[s], nIndex);
        EXPECT_EQ(Button(nPrev)->isEnabled(), bPrevEnabled);
        EXPECT_EQ(Button(nPrev + 1)->isEnabled(), bNextEnabled);
        EXPECT_EQ(SlotColour(s), kColours[nIndex]);
    }

    RecordingServices m_services;
    FakeMidiOut m_midiOut;
    std::unique_ptr<CZTPropSheet> m_sheet;
};

TEST_F(FigurePages, ThreePictureSeriesStepsForwardAndBack) {
    StorePictures(0, {kColours[0], kColours[1], kColours[2]});
    Open(2);
    EXPECT_TRUE(Button(1011)->isVisible());
    EXPECT_TRUE(Button(1012)->isVisible());
    ExpectSlot(0, 0, false, true);
    Click(1012);
    ExpectSlot(0, 1, true, true);
    Click(1012);
    ExpectSlot(0, 2, true, false);
    Click(1011);
    ExpectSlot(0, 1, true, true);
    Click(1011);
    ExpectSlot(0, 0, false, true);

    // The position survives a visit elsewhere.
    Click(1012);
    m_sheet->GoToPage(3);
    m_sheet->GoToPage(2);
    ExpectSlot(0, 1, true, true);
}

TEST_F(FigurePages, DownloadModePageStepsItsTwoSlotsApart) {
    StorePictures(3, {kColours[0], kColours[1], kColours[2]});
    StorePictures(4, {kColours[2], kColours[3]});
    // Slot 1 shows the second list: its pictures are looked up by their own colours.
    Open(7);
    ExpectSlot(0, 0, false, true);
    EXPECT_EQ(SlotColour(1), kColours[2]);
    Click(1014);
    EXPECT_EQ(Page().m_nFigureIndex[1], 1);
    EXPECT_TRUE(Button(1013)->isEnabled());
    EXPECT_FALSE(Button(1014)->isEnabled());
    EXPECT_EQ(SlotColour(1), kColours[3]);
    ExpectSlot(0, 0, false, true);  // untouched
    Click(1012);
    Click(1012);
    ExpectSlot(0, 2, true, false);
    EXPECT_EQ(Page().m_nFigureIndex[1], 1);
    EXPECT_EQ(SlotColour(1), kColours[3]);
}

TEST_F(FigurePages, OnePictureShowsNoButtonsAndNoneShowsNothing) {
    StorePictures(2, {kColours[1]});
    Open(6);
    EXPECT_FALSE(Button(1011)->isVisible());
    EXPECT_FALSE(Button(1012)->isVisible());
    EXPECT_EQ(Page().m_nFigureCount[0], 1);
    EXPECT_EQ(SlotColour(0), kColours[1]);

    m_sheet->GoToPage(10);  // "check sum bmp" lists nothing
    EXPECT_EQ(Page().m_nFigureCount[0], 0);
    EXPECT_FALSE(Button(1011)->isVisible());
    EXPECT_EQ(SlotColour(0), Background());
}

TEST_F(FigurePages, PicturesThatCannotBeDrawnLeaveTheSlotBlank) {
    std::vector<std::uint8_t> cut = MakeSolidBitmap(40, 30, kColours[0]);
    cut.pop_back();
    std::vector<std::uint8_t> jpeg = MakeSolidBitmap(40, 30, kColours[1]);
    jpeg[30] = 4;  // compression: JPEG data, which the drawing does not draw
    g_pictureStore.lists[0].push_back(Picture({}));  // a zero-length file
    g_pictureStore.lists[0].push_back(Picture(cut));
    g_pictureStore.lists[0].push_back(Picture(jpeg));
    g_pictureStore.lists[0].push_back(Picture(MakeSolidBitmap(40, 30, kColours[3])));
    g_config.picture_list[0] = "empty.bmp\ncut.bmp\njpeg.bmp\ngood.bmp";
    Open(2);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(SlotColour(0), Background()) << "picture " << n;
        Click(1012);
    }
    EXPECT_EQ(SlotColour(0), kColours[3]);
}

// DrawFigure paints the whole picture into exactly the rectangle the slot arithmetic gives.
struct DrawCase {
    const char* pszName;
    PixelRect slot;
    PixelRect client;
    int nWidth, nHeight, nBits;
    PixelRect painted;
    Coding coding = Coding::RGB;
    bool bTopDown = false;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.pszName; }

class DrawFigureCases : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawFigureCases, PaintsTheComputedRectangle) {
    const DrawCase& c = GetParam();
    // Two colours in a checkerboard, so that table lookups, direct colours and rows in the
    // wrong order show up.
    const auto pixel = [&](int x, int y) -> std::uint32_t {
        return c.nBits > 8 ? ((x + y) % 2 ? 0xFF0000 : 0x0000FF) : (x + y) % 2;
    };
    const std::vector<std::uint8_t> file =
        c.coding == Coding::RGB && c.nBits != 16 && c.nBits != 32 && !c.bTopDown
            ? MakeBitmap(c.nWidth, c.nHeight, c.nBits, {0x0000FF, 0xFF0000}, pixel)
            : MakeCodedBitmap(c.nWidth, c.nHeight, c.nBits, c.coding, {0x0000FF, 0xFF0000}, pixel, c.bTopDown);
    QImage canvas(600, 400, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter dc(&canvas);
        CZTPropPage::DrawFigure(dc, file, c.slot, c.client);
    }
    QRect box;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if ((canvas.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
    const PixelRect& p = c.painted;
    EXPECT_EQ(box, p.Width() > 0 ? QRect(p.left, p.top, p.Width(), p.Height()) : QRect());
    // Drawn at its own size, every pixel is the picture's. 16 bits hold the top five bits of
    // red and blue: FF comes back as F8.
    if (p.Width() != c.nWidth || p.Height() != c.nHeight) return;
    const QRgb red = c.nBits == 16 ? 0xF80000u : 0xFF0000u;
    const QRgb blue = c.nBits == 16 ? 0x0000F8u : 0x0000FFu;
    for (int y = 0; y < c.nHeight; ++y)
        for (int x = 0; x < c.nWidth; ++x)
            ASSERT_EQ(canvas.pixel(p.left + x, p.top + y) & 0xFFFFFF, (x + y) % 2 ? red : blue)
                << "x " << x << ", y " << y;
}

INSTANTIATE_TEST_SUITE_P(Examples, DrawFigureCases, testing::Values(
    DrawCase{"ShrunkToTheSlotWidth1Bit", {10, 10, 310, 210}, {0, 0, 600, 400}, 600, 300, 1, {10, 10, 310, 160}},
    DrawCase{"ShrunkToTheSlotHeight4Bits", {10, 10, 310, 210}, {0, 0, 600, 400}, 400, 400, 4, {10, 10, 210, 210}},
    DrawCase{"OwnSize8Bits", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 8, {10, 10, 110, 60}},
    DrawCase{"MovedToTheLeftEdge24Bits", {50, 0, 450, 200}, {0, 0, 400, 300}, 380, 190, 24, {0, 0, 380, 190}},
    DrawCase{"TruncatedRowsDrawNothing", {10, 10, 310, 210}, {0, 0, 600, 400}, 0, 0, 24, {}},
    // Every coding the system's drawing knows is drawn, each pixel as the picture has it.
    DrawCase{"OwnSize16Bits", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 16, {10, 10, 110, 60}},
    DrawCase{"OwnSize32Bits", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 32, {10, 10, 110, 60}},
    DrawCase{"OwnSize16BitsWithColourMasks", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 16,
             {10, 10, 110, 60}, Coding::BITFIELDS},
    DrawCase{"OwnSize32BitsWithColourMasks", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 32,
             {10, 10, 110, 60}, Coding::BITFIELDS},
    DrawCase{"OwnSizeRle8", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 8, {10, 10, 110, 60}, Coding::RLE8},
    DrawCase{"OwnSizeRle4", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 4, {10, 10, 110, 60}, Coding::RLE4},
    DrawCase{"OwnSizeRowsTopDown24Bits", {10, 10, 310, 210}, {0, 0, 600, 400}, 100, 50, 24, {10, 10, 110, 60},
             Coding::RGB, true},
    DrawCase{"ShrunkRle8", {10, 10, 310, 210}, {0, 0, 600, 400}, 600, 300, 8, {10, 10, 310, 160}, Coding::RLE8}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.pszName); });

}  // namespace
