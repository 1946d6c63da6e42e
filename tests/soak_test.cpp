// A thousand windows, each detecting on several cards, taking interrupts,
// aborting some waits and closing while the others still wait; then whole
// processes that end with workers waiting and interrupts storming.
// KELDAX_SOAK_CYCLES and KELDAX_SOAK_PROCESSES change the counts.
#include "cards/card_core.h"
#include "irq/irq_workers.h"
#include "tests/linked_driver.h"
#include "tests/sim_bank_support.h"
#include "tests/window_support.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

using namespace kcards;
using namespace kirq;
using namespace kui;

namespace {

constexpr int DefaultCycles = 1000;
constexpr int DefaultProcesses = 20;
constexpr int COSCards = 3;  // cards 0 to 2 of the Bank below; card 3 has no COS
constexpr const char *Bank = "cos2@300,cos1@340,cos3@380,plain@20";
constexpr const char *ChildArgument = "--close-with-workers-waiting";
constexpr const char *ClosedAt = "closed-at-ns";

// One clock for both processes: the child's close and the parent's reaping.
std::int64_t MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using logged::aborted;
using logged::alreadyPending;
using logged::driverError;

int FromEnvironment(const char *name, int fallback)
{
    return int(EnvironmentNumber(name, unsigned(fallback)));
}

// How many workers each card has seen end, by reason, as its log tells.
struct Ends {
    qsizetype aborted = 0;
    qsizetype alreadyPending = 0;
    qsizetype driverError = 0;
    bool operator==(const Ends &) const = default;
};

Ends EndsIn(const TMainForm &form, int card)
{
    const QStringList lines = LogLines(form, card);
    return {lines.count(aborted), lines.count(alreadyPending), lines.count(driverError)};
}

void Click(TMainForm &form, int card, QPushButton *button)
{
    form.CardCombo->setCurrentIndex(card);
    button->click();
}

// The program's own life, as main() runs it, closed as soon as every COS
// card has a worker waiting while card 0 storms with interrupts.
int CloseWithWorkersWaiting(int argc, char **argv)
{
    QApplication application(argc, argv);
    KSimSetBank("cos2@300:storm,cos1@340");
    const int uptime = FromEnvironment("KELDAX_SOAK_UPTIME_MS", 0);
    int result;
    {
        CardCore core(keldaxtest::LinkedDriver(), MakeIRQWorkers);
        TMainForm form(core);
        form.show();
        QTimer::singleShot(0, &form, [&form] {
            Click(form, 0, form.IRQButton);
            Click(form, 1, form.IRQButton);
        });
        QTimer poll;
        QElapsedTimer up;
        up.start();
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            if (KSimPendingWaits(1) > 0 && form.Core().Cards()[0].IRQCount > 0 && up.elapsed() >= uptime) {
                std::fprintf(stderr, "%s %lld\n", ClosedAt, qlonglong(MonotonicNanoseconds()));
                form.close();
            }
        });
        poll.start(1);
        result = application.exec();
    }  // the window goes, then the core, which joins the workers
    return result;
}

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { NameTheApplication(); }
    void everyWorkerEndIsReportedOnceAcrossCycles();
    void processEndsCleanlyWithWorkersWaiting();
};

void SoakTest::everyWorkerEndIsReportedOnceAcrossCycles()
{
    const int cycles = FromEnvironment("KELDAX_SOAK_CYCLES", DefaultCycles);
    std::mt19937 random(7);
    const auto chance = [&random](int oneIn) { return random() % unsigned(oneIn) == 0; };
    std::int64_t interrupts = 0;
    int reportsAfterClose = 0;

    for (int cycle = 0; cycle < cycles; ++cycle) {
        UseBank(Bank);
        KSimRecordCalls(0);
        std::array<Ends, COSCards> expected{};
        {
            OpenWindow window;
            TMainForm &form = *window.form;
            for (int card = 0; card < COSCards; ++card) {
                Click(form, card, form.IRQButton);
                QVERIFY(WaitUntil([card] { return KSimPendingWaits(card) == 1; }));
                if (chance(3)) {  // a second worker on the card ends at once
                    Click(form, card, form.IRQButton);
                    expected[std::size_t(card)].alreadyPending += 1;
                    // Until its wait has been refused, an abort could end the first wait and leave it waiting.
                    QVERIFY(WaitUntil([&] { return EndsIn(form, card).alreadyPending == 1; }));
                }
            }
            for (int card = 0; card < COSCards; ++card) {
                const int count = int(random() % 3);
                for (int irq = 1; irq <= count; ++irq) {
                    const std::uint8_t data[9] = {std::uint8_t(cycle), std::uint8_t(irq), 0xA5, 1, 2, 3, 4, 5, 6};
                    KSimInjectIRQ(card, data, 3 * (card == 0 ? 2 : card == 1 ? 1 : 3));
                    QVERIFY(WaitUntil([&] { return form.Core().Cards()[std::size_t(card)].IRQCount == irq; }));
                    QVERIFY(WaitUntil([card] { return KSimPendingWaits(card) == 1; }));
                    interrupts += 1;
                }
                if (chance(2)) {
                    Click(form, card, form.AbortButton);
                    expected[std::size_t(card)].aborted += 1;
                }
            }
            for (int card = 0; card < COSCards; ++card)
                QVERIFY2(WaitUntil([&] { return EndsIn(form, card) == expected[std::size_t(card)]; }),
                         qPrintable(QStringLiteral("cycle %1, card %2").arg(cycle).arg(card)));

            // Close while the other workers wait; now and then let their
            // reports arrive while the window still lives.
            form.close();
            if (chance(2)) {
                for (int card = 0; card < COSCards; ++card) {
                    Ends &ends = expected[std::size_t(card)];
                    if (ends.aborted == 0) {
                        ends.aborted = 1;
                        reportsAfterClose += 1;
                    }
                }
                for (int card = 0; card < COSCards; ++card)
                    QVERIFY2(WaitUntil([&] { return EndsIn(form, card) == expected[std::size_t(card)]; }),
                             qPrintable(QStringLiteral("cycle %1, card %2 after close").arg(cycle).arg(card)));
            }
        }
        for (int card = 0; card < COSCards; ++card)
            QCOMPARE(KSimPendingWaits(card), 0);
    }
    qInfo("%d cycles: %lld interrupts taken, %d end reports after close", cycles, qlonglong(interrupts),
          reportsAfterClose);
}

// Also measures close-to-exit: from the window's close until the process has
// exited and been reaped, a figure printed, not judged; only a hang fails.
void SoakTest::processEndsCleanlyWithWorkersWaiting()
{
    const int processes = FromEnvironment("KELDAX_SOAK_PROCESSES", DefaultProcesses);
    const int uptime = FromEnvironment("KELDAX_SOAK_UPTIME_MS", 0);  // before each close
    std::vector<double> closeToExitMs;
    for (int run = 0; run < processes; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildArgument)});
        QVERIFY2(child.waitForFinished(uptime + 60000), "the process hung at its end");
        const std::int64_t exited = MonotonicNanoseconds();
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
        QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
        const qsizetype mark = errors.indexOf(ClosedAt);
        QVERIFY2(mark >= 0, errors.constData());
        const std::int64_t closed = errors.mid(mark + qsizetype(std::strlen(ClosedAt))).trimmed().split('\n')[0].toLongLong();
        closeToExitMs.push_back(double(exited - closed) / 1e6);
    }
    std::sort(closeToExitMs.begin(), closeToExitMs.end());
    const auto at = [&](double q) { return closeToExitMs[std::size_t(q * double(closeToExitMs.size() - 1) + 0.5)]; };
    qInfo("%d processes ended cleanly; close-to-exit ms: min %.1f, median %.1f, p95 %.1f, max %.1f", processes,
          at(0), at(0.5), at(0.95), at(1));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ChildArgument) == 0)
        return CloseWithWorkersWaiting(argc, argv);
    QApplication application(argc, argv);
    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "soak_test.moc"
