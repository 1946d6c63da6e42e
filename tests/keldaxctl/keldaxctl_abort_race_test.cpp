// Ctrl-C at the worst moment for `keldaxctl wait`: the worker has decided to
// wait and the driver has not yet counted the wait as pending, so the abort
// finds nothing to end. The wait must end all the same, at once, once the
// driver goes on. The simulator's wait gate holds the child's wait there.
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Conditions that hold within milliseconds unless broken: the owner repeats
// its abort every 50 ms, and without that the wait never ends. The bound
// leaves room for a loaded machine and a sanitizer's slow exit.
constexpr int Eventually = 5000;

// The writing end of the gate, open once the child's wait is held there.
class HeldWait {
public:
    explicit HeldWait(const QString &fifo) : fifo_(fifo) {}
    ~HeldWait() { Release(); }

    bool Held()
    {
        return QTest::qWaitFor([&] {
            fd_ = ::open(fifo_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd_ >= 0;
        }, Eventually);
    }

    void Release()
    {
        if (fd_ < 0)
            return;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &byte, 1);
        ::close(fd_);
        fd_ = -1;
    }

private:
    QString fifo_;
    int fd_ = -1;
};

}  // namespace

class KeldaxctlAbortRaceTest : public QObject {
    Q_OBJECT

private slots:
    void interruptWhileTheWaitIsEnteredStillEndsIt();
};

void KeldaxctlAbortRaceTest::interruptWhileTheWaitIsEnteredStillEndsIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("gate"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    KeldaxctlProcess wait({"wait", "0"}, {}, {}, {"KELDAX_SIM_WAIT_GATE=" + fifo});
    QCOMPARE(wait.WaitForNote().value(0),
             "Waiting for COS interrupts on card 0 KX-DIO48S (simulated)[300]; Ctrl-C ends the wait.");
    HeldWait gate(fifo);
    QVERIFY2(gate.Held(), "the worker never entered its wait");

    wait.Signal(SIGINT);
    QCOMPARE(wait.WaitForNote(2).value(1), "Aborting IRQ detection...");
    gate.Release();

    const bool ended = wait.EndsWithin(Eventually);
    if (!ended)
        wait.Signal(SIGKILL);
    const KeldaxctlResult result = wait.Finish();
    QVERIFY2(ended, qPrintable("still running five seconds after the driver went on; said: " + result.err));
    QCOMPARE(result.out, QStringList{});
    QCOMPARE(result.err.split(u'\n').mid(1), QStringList({"Aborting IRQ detection...", "IRQ request aborted.", ""}));
}

QTEST_GUILESS_MAIN(KeldaxctlAbortRaceTest)
#include "keldaxctl_abort_race_test.moc"
