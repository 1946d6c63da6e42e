// The card core without a window, on the simulated cards: start-up, what it
// tells its views, and the abort's choice of line with a stand-in detection.
#include "cards/card_core.h"
#include "driver/keldax.h"
#include "tests/linked_driver.h"
#include "tests/sim_bank_support.h"

#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace kcards;

namespace {

// Detection without threads: remembers what it was asked, and says whether
// one of "its" workers was still detecting on a card.
struct FakeDetection final : IRQDetection {
    explicit FakeDetection(bool running) : running(running) {}
    void Start(std::int32_t card, std::int32_t groups) override { started.push_back({card, groups}); }
    bool Stop(std::int32_t card) override
    {
        // The card is recorded before the answer is given, and the answer is the same for every
        // card, so a test reads the core's choice from what it asked and what it was told.
        stopped.push_back(card);
        return running;
    }
    std::size_t LiveWorkers() const override { return 0; }

    bool running;
    std::vector<std::pair<std::int32_t, std::int32_t>> started;
    std::vector<std::int32_t> stopped;
};

// A wait in the driver on its own thread, not started by the core; ended
// and joined when it goes, whatever the test did.
class PendingWait {
public:
    // The lambda copies the card number instead of reading the member, so the thread never touches
    // this object while it is still being built.
    explicit PendingWait(std::int32_t card)
        : card_(card), thread_([card] {
              // One group is three bytes. The buffer lives on the waiting thread's own stack, so
              // it lasts as long as the wait that fills it.
              std::uint8_t data[3];
              COSWaitForIRQ(card, 1, data);
          })
    {
    }
    ~PendingWait()
    {
        // The abort has to come before the join: a wait still pending in the driver would keep the
        // thread from ending, and the join would block.
        AbortRequest(card_);
        thread_.join();
    }

private:
    std::int32_t card_;
    std::thread thread_;
};

}  // namespace

class CardCoreTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a bank chosen inside one
    // test does not carry over to the next.
    void init() { UseBank(""); }

    void startUpBuildsTheTableFromTheDriver();
    void linesReachTheirCardAndItsViews();
    void abortChoosesItsLine_data();
    void abortChoosesItsLine();
    void detectStartsOneWorkerPerClick();
};

void CardCoreTest::startUpBuildsTheTableFromTheDriver()
{
    CardCore core(keldaxtest::LinkedDriver(), NoIRQDetection);
    core.Enumerate();
    QCOMPARE(core.Cards().size(), std::size_t(3));
    QStringList entries;
    QList<std::int32_t> ids;
    for (const TCardData &card : core.Cards()) {
        entries << card.Entry;
        ids << card.DeviceId;
    }
    QCOMPARE(entries, (QStringList{u"KX-DIO48S (simulated)[300]"_qs, u"KX-DIO24S (simulated)[2A0]"_qs, u"KX-DIO96 (simulated)[020]"_qs}));
    QCOMPARE(ids, (QList<std::int32_t>{0x0E60, 0x0E50, 0x0C10}));
    QCOMPARE(core.Cards()[0].COSGroups, 2);
    QCOMPARE(core.Cards()[0].COSData.size(), std::size_t(2));
    QCOMPARE(core.Cards()[0].Log, logged::cosOpening);
    QCOMPARE(core.Cards()[2].Log, logged::genericOpening);
    // Start-up costs one count and one query per card, in card order; a further driver call would
    // lengthen this list.
    QCOMPARE(RecordedCallTexts(), (QStringList{u"GetNumCards()"_qs, u"QueryCardInfo(0)"_qs, u"QueryCardInfo(1)"_qs,
                                               u"QueryCardInfo(2)"_qs}));

    UseBank("none,nodriver");
    CardCore empty(keldaxtest::LinkedDriver(), NoIRQDetection);
    const CardEnumeration none = empty.Enumerate();
    QVERIFY(none.legacyDriverAbsent);
    QVERIFY(empty.Cards().empty());
}

void CardCoreTest::linesReachTheirCardAndItsViews()
{
    CardCore core(keldaxtest::LinkedDriver(), NoIRQDetection);
    core.Enumerate();
    // The spy is attached after Enumerate, so it counts only the three calls below. With three
    // cards the valid indices are 0 to 2, so 3 is the first one past the end.
    QSignalSpy logged(&core, &CardCore::LineLogged);
    core.LogToCard(1, u"hello"_qs);
    core.LogToCard(3, u"no such card"_qs);
    core.LogToCard(-1, u"no card at all"_qs);
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged[0][0].toInt(), 1);
    QCOMPARE(logged[0][1].toString(), u"hello"_qs);
    // The signal carries the bare line, while the card's log keeps it with its line ending.
    QVERIFY(core.Cards()[1].Log.endsWith(u"hello\r\n"_qs));

    // A view is read from the table alone; only a COS card's selection for
    // a view writes its port.
    KSimClearCalls();
    QVERIFY(core.View(2).has_value());
    QVERIFY(!core.View(7).has_value());
    const std::optional<CardView> cos = core.View(0);
    QCOMPARE(cos->cosDataText, u"  00 00 00  00 00 00"_qs);
    QCOMPARE(RecordedCallTexts(), QStringList());
    // Cards 7 and -1 are not in the table and card 2 is no COS card, so the one write recorded
    // comes from card 0, whose entry shows 300: 300 + B = 30B.
    for (std::int32_t card : {2, 7, -1, 0})
        core.SelectForView(card);
    QCOMPARE(RecordedCallTexts(), QStringList{u"OutPortB(30B,0)"_qs});
}

void CardCoreTest::abortChoosesItsLine_data()
{
    QTest::addColumn<bool>("oursRunning");
    QTest::addColumn<bool>("waitPending");
    QTest::addColumn<QString>("line");
    QTest::newRow("ours in a hand-off, nothing for the driver to abort") << true << false << logged::aborting;
    QTest::newRow("ours waiting in the driver") << true << true << logged::aborting;
    QTest::newRow("a wait not of ours") << false << true << logged::aborting;
    QTest::newRow("nothing at all") << false << false << logged::nothingToAbort;
}

void CardCoreTest::abortChoosesItsLine()
{
    QFETCH(bool, oursRunning);
    QFETCH(bool, waitPending);
    QFETCH(QString, line);
    // Ownership goes to the core with the returned pointer; this one only looks at the fake and
    // must not be used after the core is gone.
    FakeDetection *detection = nullptr;
    CardCore core(keldaxtest::LinkedDriver(), [&](const keldax::Driver &, IRQReports) {
        auto made = std::make_unique<FakeDetection>(oursRunning);
        detection = made.get();
        return made;
    });
    core.Enumerate();
    // Declared after the core, so it is destroyed first: the wait is aborted and joined while the
    // core still exists.
    std::optional<PendingWait> wait;
    if (waitPending) {
        wait.emplace(1);
        // The new thread may not have reached the driver yet. Aborting before the wait is pending
        // would turn this row into the one with nothing to abort.
        QVERIFY(WaitUntil([] { return KSimPendingWaits(1) == 1; }));
    }
    KSimClearCalls();

    core.AbortIRQDetection(1);
    QCOMPARE(detection->stopped, std::vector<std::int32_t>{1});
    QCOMPARE(RecordedCallTexts("AbortRequest"), QStringList{u"AbortRequest(1)"_qs});  // asked either way
    QCOMPARE(LogLines(core, 1).last(), line);
}

void CardCoreTest::detectStartsOneWorkerPerClick()
{
    FakeDetection *detection = nullptr;
    CardCore core(keldaxtest::LinkedDriver(), [&](const keldax::Driver &, IRQReports) {
        auto made = std::make_unique<FakeDetection>(false);
        detection = made.get();
        return made;
    });
    core.Enumerate();
    core.DetectIRQs(0);
    core.DetectIRQs(0);
    core.DetectIRQs(-1);  // no cards: nothing starts
    // Each pair is card and groups: card 0 has 2 COS groups. The second click is passed on as
    // well, not merged with the first.
    QCOMPARE(detection->started, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2}, {0, 2}}));
    QCOMPARE(LogLines(core, 0).mid(LogLines(core, 0).size() - 2), (QStringList{logged::detecting, logged::detecting}));
}

QTEST_GUILESS_MAIN(CardCoreTest)
#include "card_core_test.moc"
