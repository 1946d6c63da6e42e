// Writes to a descriptor after a signal: what has room is still written,
// and a write that waits for room is given the grace, no less, and then
// gives up, so the abort's lines reach a terminal that is still reading but
// no reader that sleeps holds the program.
#include "tests/keldaxctl/unread_pipe.h"
#include "tools/keldaxctl/descriptor_write.h"
#include "tools/keldaxctl/termination_signals.h"

#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>

class DescriptorWriteTest : public QObject {
    Q_OBJECT

private slots:
    void signalGivesAWaitingWriteTheGrace();
};

void DescriptorWriteTest::signalGivesAWaitingWriteTheGrace()
{
    const kctl::TerminationSignals signalHandling;
    UnreadPipe full, room;
    QVERIFY(full.writeEnd >= 0 && room.writeEnd >= 0);
    full.Fill();
    std::raise(SIGTERM);
    QCOMPARE(kctl::TerminationSignals::Caught(), SIGTERM);

    const char line[] = "IRQ request aborted.\n";
    QCOMPARE(kctl::WriteAll(room.writeEnd, true, line, sizeof line - 1), 0);

    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(kctl::WriteAll(full.writeEnd, true, line, sizeof line - 1), EINTR);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The manual's promise: what can be written within a tenth of a second.
    QVERIFY2(waited >= std::chrono::milliseconds(100),
             qPrintable(QStringLiteral("gave up after %1 us")
                            .arg(std::chrono::duration_cast<std::chrono::microseconds>(waited).count())));
}

QTEST_GUILESS_MAIN(DescriptorWriteTest)
#include "descriptor_write_test.moc"
