// Goods upload and download end to end against the simulated register on
// 127.0.0.1: what reaches the register, what comes back into the table, what
// the info panel says, and the progress window's cancel and close rules.
#include "GoodsWindow.h"

#include "CodePage1251.h"
#include "Currency.h"
#include "MessageRecorder.h"
#include "SimRegister.h"
#include "fProgress.h"
#include "uParams.h"
#include "zt_korvela.h"
#include "ztutils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

using namespace korvela_sim;

namespace {

// A null cell, used wherever a row has no barcode or no price. Rows are given to AddRow in the
// order INTCODE, NAME, BARCODE, DEPT, PRICE, as the checks on Value() below bear out.
const QVariant kNull;

// Sees every progress window the program opens: its bar's range and caption,
// and the moment "Прервать" appears (the connection is up).
class ProgressWatcher : public QObject {
public:
    // Installed on the application, so the filter sees Show and Hide for every widget. The
    // destructor removes it again, so a watcher made on a test's stack only observes that test's
    // body.
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }

    // Runs from inside the Show event of the cancel button, so a callback acts on the progress
    // window while the transfer it belongs to is still running.
    std::function<void(TFmProgress&)> onButtonShown;
    // Counts every progress window shown. maximum and caption hold the values of the last one
    // shown, and each stays -1 or empty until a window is seen.
    int windows = 0;
    int maximum = -1;
    // Taken at Hide, so it is the bar's value as the window goes away. After an upload of 1999
    // rows that value is 2000.
    int lastValue = -1;
    QString caption;
    bool buttonShown = false;

protected:
    // Always returns false, so every event still reaches its widget and the watcher never changes
    // how the program behaves.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* progress = qobject_cast<TFmProgress*>(object)) {
                ++windows;
                maximum = progress->uiProgressBar->maximum();
                caption = progress->windowTitle();
            } else if (object->objectName() == "uiCloseBtn") {
                buttonShown = true;
                // The button's grandparent is taken as its progress window. qobject_cast gives
                // null for any other widget named uiCloseBtn, so the callback only fires for
                // buttons inside a progress window.
                auto* owner = qobject_cast<TFmProgress*>(object->parent()->parent());
                if (owner && onButtonShown) {
                    onButtonShown(*owner);
                }
            }
        } else if (event->type() == QEvent::Hide) {
            if (auto* progress = qobject_cast<TFmProgress*>(object)) {
                lastValue = progress->uiProgressBar->value();
            }
        }
        return false;
    }
};

class GoodsTransfer : public ::testing::Test {
protected:
    // Each block holds four records of 64 bytes, so the default of 500 blocks gives 2000 record
    // slots, slot 0 included.
    explicit GoodsTransfer(uint16_t goodsBlocks = 500) : sim(Layout::standard(goodsBlocks)) {}

    void SetUp() override {
        ASSERT_TRUE(sim.start(0));
        ASSERT_TRUE(dir.isValid());
        // Must come before the GoodsWindow is made, because the window reads its register address
        // while it is being built. The two assertions below check that it picked up this test's
        // address and port.
        WriteConfig(sim.port());
        w = std::make_unique<GoodsWindow>();
        ASSERT_EQ(DeviceAddress, QStringLiteral("127.0.0.1"));
        ASSERT_EQ(DevicePort, int(sim.port()));
    }
    void TearDown() override {
        // The window is destroyed before the parameters file is cleared. The file lives in dir,
        // which goes away with the fixture.
        w.reset();
        SetParamsFile(QString());
    }

    // The program reads its register address from config.ini when its main
    // window is made: point it at this test's register.
    void WriteConfig(uint16_t port) {
        const QString path = dir.filePath("config.ini");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            QStringLiteral("[device]\r\naddress=127.0.0.1\r\nport=%1\r\n").arg(port).toLatin1());
        file.close();
        SetParamsFile(path);
    }

    TFmMain& main() { return *w->window; }
    QString info() { return main().uiInfoPanel->text(); }

    void AddRows(int n) {
        for (int i = 1; i <= n; ++i) {
            // Row i gets INTCODE i, a numbered name, no barcode, a DEPT cycling through 1..16 and
            // price i/2. For example, i=15 gives DEPT 16 and i=16 gives DEPT 1.
            w->AddRow({i, QStringLiteral("Товар %1").arg(i), kNull, (i % 16) + 1, i * 0.5});
        }
    }

    uint32_t GoodsFirst() { return sim.region(kRegionGoods).first; }

    std::vector<uint8_t> SlotBytes(int slot) {
        // Slot s lies in block s/4 at byte offset (s%4)*64. For example, slot 17 is bytes 64..127
        // of goods block 4.
        const std::vector<uint8_t> block = sim.memory(GoodsFirst() + uint32_t(slot) / 4, 1);
        return {block.begin() + (slot % 4) * 64, block.begin() + (slot % 4 + 1) * 64};
    }
    _KorvelaGoods Slot(int slot) {
        const std::vector<uint8_t> bytes = SlotBytes(slot);
        _KorvelaGoods goods;
        zt_korvela_unpack_goods(&goods, bytes.data());
        return goods;
    }
    // Reads the eight bytes at offset 48 as a little-endian integer, bypassing the unpacker, so
    // the stored integer form of a price can be checked. For example, 19.99 is stored as 199900.
    uint64_t SlotRawPrice(int slot) {
        const std::vector<uint8_t> bytes = SlotBytes(slot);
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) {
            v = (v << 8) | bytes[48 + i];
        }
        return v;
    }
    // Puts a goods record into the register's memory directly.
    void PutSlot(int slot, const _KorvelaGoods& goods) {
        uint8_t packed[64];
        // Packing must succeed before anything is written. The 64 packed bytes then overwrite only
        // that slot's quarter of its block.
        ASSERT_EQ(zt_korvela_pack_goods(packed, &goods), 0);
        sim.set_memory(GoodsFirst() + uint32_t(slot) / 4, size_t(slot % 4) * 64,
                       std::vector<uint8_t>(packed, packed + 64));
    }
    static _KorvelaGoods Goods(uint16_t number, uint32_t code, const char* name, double price) {
        _KorvelaGoods g;
        // Zeroed first, so the fields not set here are 0. strncpy copies at most one byte less
        // than NAME holds, so the name always stays terminated.
        std::memset(&g, 0, sizeof g);
        g.NUMBER = number;
        g.INTCODE = code;
        std::strncpy(g.NAME, name, sizeof g.NAME - 1);
        g.DEPT = 1;
        g.PRICE = price;
        return g;
    }

    // The (relative first block, block count) of every write-blocks frame.
    std::vector<std::pair<uint32_t, uint32_t>> Writes() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Received& r : sim.received()) {
            if (r.command == kCmdWriteBlocks && r.params.size() >= 2) {
                // params[0] is an absolute block number, so subtracting the region's first block
                // makes it relative. Frames with fewer than two parameters are skipped.
                out.emplace_back(r.params[0] - GoodsFirst(), r.params[1]);
            }
        }
        return out;
    }
    int Count(uint8_t command) {
        int n = 0;
        for (const Received& r : sim.received()) {
            n += r.command == command;
        }
        return n;
    }
    // Read-blocks frames of the goods region (the memory map read at every
    // connection left out).
    int GoodsReads() {
        int n = 0;
        for (const Received& r : sim.received()) {
            n += r.command == kCmdReadBlocks && !r.params.empty() && r.params[0] >= GoodsFirst();
        }
        return n;
    }

    SimRegister sim;
    QTemporaryDir dir;
    std::unique_ptr<GoodsWindow> w;
};

class SmallGoodsRegion : public GoodsTransfer {
protected:
    // 100 blocks: 400 records instead of 2000.
    SmallGoodsRegion() : GoodsTransfer(100) {}
};

// With no rows, only record 0 goes out. It is a single write at block 0, and slot 0 reads back as
// 64 bytes of 0xFF.
TEST_F(GoodsTransfer, EmptyTableSendsRecordZeroAlone) {
    ProgressWatcher watcher;
    main().cmUploadClick();
    EXPECT_EQ(watcher.windows, 1);
    EXPECT_EQ(watcher.maximum, 1);
    EXPECT_EQ(watcher.caption, QStringLiteral("Выгрузка данных в ККМ"));
    EXPECT_EQ(Count(kCmdEraseBlocks), 1);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 0u);
    EXPECT_EQ(SlotBytes(0), std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(info(), QStringLiteral("Выгрузка данных завершена"));
}

TEST_F(GoodsTransfer, SeventeenRowsGoInTwoWrites) {
    // Seventeen rows plus record 0 make 18 records. A chunk holds 16 records (4 blocks), which is
    // why two writes are expected.
    AddRows(17);
    main().cmUploadClick();
    // Records 0..15 from record 0 (blocks 0..3), then 16 and 17 from record 16.
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(0u, 4u));
    EXPECT_EQ(writes[1], std::make_pair(4u, 1u));
    for (int slot = 1; slot <= 17; ++slot) {
        SCOPED_TRACE(slot);
        const _KorvelaGoods g = Slot(slot);
        EXPECT_EQ(g.NUMBER, slot);
        EXPECT_EQ(int(g.INTCODE), slot);
        EXPECT_EQ(FromAnsi(g.NAME, std::strlen(g.NAME)), QStringLiteral("Товар %1").arg(slot));
        EXPECT_EQ(g.DEPT, (slot % 16) + 1);
    }
    EXPECT_EQ(Slot(18).NUMBER, 0xFFFF); // erased, not written
    EXPECT_EQ(info(), QStringLiteral("Выгрузка данных завершена"));
}

TEST_F(GoodsTransfer, FullFifoSends1999RowsIn125Writes) {
    ProgressWatcher watcher;
    // 1999 rows plus record 0 fill all 2000 slots, which is 500 blocks in 125 writes of 4 blocks.
    // The progress bar's maximum counts record 0 too.
    AddRows(1999);
    main().cmUploadClick();
    EXPECT_EQ(watcher.maximum, 2000);
    EXPECT_EQ(watcher.lastValue, 2000);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 125u);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i], std::make_pair(uint32_t(i * 4), 4u));
    }
    EXPECT_EQ(Slot(1999).NUMBER, 1999);
    EXPECT_EQ(Slot(1999).INTCODE, 1999u);
    EXPECT_EQ(info(), QStringLiteral("Выгрузка данных завершена"));
}

// One row more than the goods region holds after slot 0: refused with the
// limit named before anything reaches the register; the table stays.
TEST_F(GoodsTransfer, TableLargerThanTheRegisterIsRefusedBeforeSending) {
    MessageRecorder boxes;
    ProgressWatcher watcher;
    AddRows(2000);
    // A marker that shows the info panel is left untouched by the refusal.
    main().uiInfoPanel->setText("before");
    main().cmUploadClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("1999")))
        << boxes.shown[0].text.toStdString();
    EXPECT_EQ(watcher.windows, 0);
    EXPECT_EQ(sim.received_count(), 0u);
    EXPECT_EQ(info(), QStringLiteral("before"));
    EXPECT_EQ(w->table().RecordCount(), 2000);
    // The last row is still in the table, with INTCODE 2000.
    EXPECT_EQ(w->Value(1999, "INTCODE").toInt(), 2000);
}

TEST_F(GoodsTransfer, RoundTripKeepsRowsAndRoundsPricesToHundredths) {
    // The price 0.125 comes back as 0.12 with the raw value 1200, and 19.99 is stored as 199900. A
    // null price goes out as 0.
    w->AddRow({7, QStringLiteral("Хлеб"), "1234567890128", 3, 0.125});
    w->AddRow({8, QStringLiteral("Молоко"), kNull, 16, 19.99});
    w->AddRow({99999, QString(31, 'x'), "12345670", 1, kNull});
    main().cmUploadClick();
    ASSERT_EQ(info(), QStringLiteral("Выгрузка данных завершена"));
    EXPECT_EQ(SlotRawPrice(1), 1200u);
    EXPECT_EQ(SlotRawPrice(2), 199900u);

    // The table is emptied and a stale row is added, so the download must replace the table's
    // contents rather than add to them.
    w->table().EmptyTable();
    w->AddRow({1, "stale", kNull, 1, kNull});
    ProgressWatcher watcher;
    main().cmDownloadClick();
    EXPECT_EQ(watcher.maximum, 2000);
    EXPECT_EQ(watcher.caption, QStringLiteral("Загрузка данных из ККМ"));
    EXPECT_EQ(info(), QStringLiteral("Загрузка данных завершена"));
    EXPECT_EQ(GoodsReads(), 125); // the upload wrote one whole block, reading none
    ASSERT_EQ(w->table().RecordCount(), 3);
    EXPECT_EQ(w->Value(0, "INTCODE").toInt(), 7);
    EXPECT_EQ(w->Value(0, "NAME").toString(), QStringLiteral("Хлеб"));
    EXPECT_EQ(w->Value(0, "BARCODE").toString(), QStringLiteral("1234567890128"));
    EXPECT_EQ(w->Value(0, "DEPT").toInt(), 3);
    EXPECT_EQ(w->table().FieldByName("PRICE")->ValueAt(0).toDouble(), 0.12);
    EXPECT_EQ(w->Value(1, "NAME").toString(), QStringLiteral("Молоко"));
    EXPECT_TRUE(w->Value(1, "BARCODE").isNull());
    EXPECT_EQ(w->Value(1, "DEPT").toInt(), 16);
    EXPECT_EQ(w->Value(1, "PRICE").toDouble(), 19.99);
    EXPECT_EQ(w->Value(2, "INTCODE").toInt(), 99999);
    EXPECT_EQ(w->Value(2, "NAME").toString(), QString(31, 'x'));
    EXPECT_EQ(w->Value(2, "BARCODE").toString(), QStringLiteral("12345670"));
    EXPECT_EQ(w->Value(2, "PRICE").toDouble(), 0.0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(w->Valid(r), 0);
    }
}

TEST_F(GoodsTransfer, UploadFollowsTheViewsOrder) {
    w->AddRow({3, "C", kNull, 1, kNull});
    w->AddRow({1, "A", kNull, 1, kNull});
    w->AddRow({2, "B", kNull, 1, kNull});
    // After an ascending sort by INTCODE, the rows go out in view order. Slot i then holds INTCODE
    // i, and NUMBER follows the position, not the order rows were added in.
    main().uiView->sortByColumn(main().uiView->columnByFieldName("INTCODE")->index(),
                                Qt::AscendingOrder);
    main().cmUploadClick();
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(int(Slot(slot).INTCODE), slot);
        EXPECT_EQ(Slot(slot).NUMBER, slot);
    }
}

TEST_F(GoodsTransfer, FieldWithoutAColumnGoesOutEmpty) {
    w->AddRow({5, QStringLiteral("Имя"), "12345670", 2, 3.0});
    // With no column for name and price, those fields go out empty and zero, while the others
    // still carry the row's values.
    main().ColName = -1;
    main().ColPrice = -1;
    main().cmUploadClick();
    const _KorvelaGoods g = Slot(1);
    EXPECT_EQ(g.INTCODE, 5u);
    EXPECT_STREQ(g.NAME, "");
    EXPECT_STREQ(g.BARCODE, "12345670");
    EXPECT_EQ(g.DEPT, 2);
    EXPECT_EQ(g.PRICE, 0.0);
}

TEST_F(GoodsTransfer, TableWithErrorsIsNotSent) {
    MessageRecorder boxes;
    ProgressWatcher watcher;
    w->AddRow({1, "A", kNull, 1, kNull});
    // A DEPT of 0 marks this row as an error. The upload stops at the message box, with no
    // progress window and nothing sent.
    w->AddRow({2, "B", kNull, 0, kNull});
    main().uiInfoPanel->setText("before");
    main().cmUploadClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Есть ошибки!"));
    EXPECT_EQ(watcher.windows, 0);
    EXPECT_EQ(sim.received_count(), 0u);
    EXPECT_EQ(info(), QStringLiteral("before"));
}

TEST_F(GoodsTransfer, ClosedPortReportsTheSocketErrorAndTouchesNothing) {
    AddRows(3);
    const std::vector<uint8_t> before = sim.memory(GoodsFirst(), 4);
    // The upload and the download both report the code shown for the closed port. The table and
    // the register's first four goods blocks stay as they were.
    sim.stop(); // nothing listens on the port any more
    ProgressWatcher watcher;
    main().cmUploadClick();
    EXPECT_EQ(info(), QStringLiteral("Ошибка 10061 при выгрузке данных"));
    EXPECT_FALSE(watcher.buttonShown); // "Прервать" only once connected

    main().cmDownloadClick();
    EXPECT_EQ(info(), QStringLiteral("Ошибка 10061 при загрузке данных"));
    EXPECT_EQ(w->table().RecordCount(), 3); // the table stays
    EXPECT_EQ(sim.received_count(), 0u);
    EXPECT_EQ(sim.memory(GoodsFirst(), 4), before);
}

TEST_F(GoodsTransfer, DownloadFromFreeSlotsGivesAnEmptyTable) {
    // Filling with 0xFF makes every slot's NUMBER 0xFFFF. Slot 5 has NUMBER 0, so every slot reads
    // as free, and the four rows already in the table are dropped. All 125 chunks are still read.
    sim.fill(GoodsFirst(), sim.region(kRegionGoods).count, 0xFF);
    PutSlot(5, Goods(0, 9, "zero number", 1.0)); // number 0: a free slot too
    AddRows(4);
    main().cmDownloadClick();
    EXPECT_EQ(info(), QStringLiteral("Загрузка данных завершена"));
    EXPECT_EQ(w->table().RecordCount(), 0);
    EXPECT_EQ(GoodsReads(), 125);
}

TEST_F(SmallGoodsRegion, DownloadStopsAtTheRegionsEndAndKeepsWhatWasRead) {
    // The small region has 400 slots. Its first and last slots are filled so that rows from both
    // ends must survive the error at the region's end.
    PutSlot(1, Goods(1, 11, "first", 1.5));
    PutSlot(399, Goods(399, 399, "last", 2.5));
    main().cmDownloadClick();
    EXPECT_EQ(info(), QStringLiteral("Ошибка -4 при загрузке данных"));
    EXPECT_EQ(GoodsReads(), 25); // 400 records, then the refused chunk
    ASSERT_EQ(w->table().RecordCount(), 2);
    EXPECT_EQ(w->Value(0, "INTCODE").toInt(), 11);
    EXPECT_EQ(w->Value(1, "NAME").toString(), QStringLiteral("last"));
}

TEST_F(SmallGoodsRegion, UploadStopsAtTheRegionsEnd) {
    // 500 rows pass the check made before sending, but the register takes only 25 writes of 4
    // blocks. Slot 399 is the last one written.
    AddRows(500);
    main().cmUploadClick();
    EXPECT_EQ(info(), QStringLiteral("Ошибка -4 при выгрузке данных"));
    EXPECT_EQ(Writes().size(), 25u);
    EXPECT_EQ(Slot(399).INTCODE, 399u);
}

TEST_F(GoodsTransfer, CancelAfterTheFirstChunkThenDownloadFromAnEmptyFifo) {
    AddRows(100);
    ProgressWatcher watcher;
    bool refusedWhileRunning = false;
    // Runs once the connection is up. Closing the frame and pressing Escape must leave the window
    // visible; only the button cancels.
    watcher.onButtonShown = [&](TFmProgress& progress) {
        // The frame's close and Escape must not end the window while the worker runs.
        progress.close();
        QTest::keyClick(&progress, Qt::Key_Escape);
        refusedWhileRunning = progress.isVisible();
        progress.uiCloseBtn->click();
    };
    main().cmUploadClick();
    EXPECT_TRUE(refusedWhileRunning);
    EXPECT_EQ(info(), QStringLiteral("Выгрузка данных прервана пользователем"));
    EXPECT_EQ(Writes().size(), 1u); // the chunk in flight still went out
    // Only the first chunk, records 0..15, was sent before the cancel took effect, which is why
    // the bar ends at 16.
    EXPECT_EQ(watcher.lastValue, 16);
    EXPECT_GT(zt_buf_getused(main().GoodsFifo), 0); // the rest waits in the FIFO

    watcher.onButtonShown = nullptr;
    main().cmDownloadClick();
    EXPECT_EQ(info(), QStringLiteral("Загрузка данных завершена"));
    // The region was erased before the cancelled upload. The slots after the first chunk read as
    // free, so only rows 1..15 come back.
    ASSERT_EQ(w->table().RecordCount(), 15); // slots 1..15 only
    for (int r = 0; r < 15; ++r) {
        EXPECT_EQ(w->Value(r, "INTCODE").toInt(), r + 1);
    }
}

TEST_F(GoodsTransfer, CancelledDownloadKeepsWhatWasRead) {
    PutSlot(1, Goods(1, 1, "one", 1.0));
    PutSlot(20, Goods(20, 20, "twenty", 1.0));
    AddRows(2);
    ProgressWatcher watcher;
    // Cancelling as soon as the connection is up still lets the first chunk, records 0..15, be
    // read. Slot 20 lies in the next chunk, so only "one" is kept and the two earlier rows are
    // gone.
    watcher.onButtonShown = [](TFmProgress& progress) { progress.uiCloseBtn->click(); };
    main().cmDownloadClick();
    EXPECT_EQ(info(), QStringLiteral("Загрузка данных прервана пользователем"));
    ASSERT_EQ(w->table().RecordCount(), 1);
    EXPECT_EQ(w->Value(0, "NAME").toString(), QStringLiteral("one"));
}

TEST_F(GoodsTransfer, FailedWriteReportsItsCode) {
    // Forty rows plus record 0 make three chunks. The failure falls on the second chunk, so slot
    // 15, which went out in the first, is still in memory.
    AddRows(40);
    // Memory map, erase and the first write pass; the second write gets a
    // status error.
    sim.push(Behaviour::ok(), 3);
    sim.push(Behaviour::with_status(kStatusBadRequest));
    main().cmUploadClick();
    EXPECT_EQ(info(),
              QStringLiteral("Ошибка %1 при выгрузке данных").arg(ZT_KORVELA_ERR_DEVICE_STATUS));
    EXPECT_EQ(Slot(15).INTCODE, 15u);
    EXPECT_EQ(Writes().size(), 2u); // nothing after the failed chunk
}

} // namespace
