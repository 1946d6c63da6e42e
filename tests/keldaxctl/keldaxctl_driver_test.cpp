// Which driver library answers keldaxctl and the window, and what each says
// about it: our simulator beside them, a vendor's library in front of it
// (LD_LIBRARY_PATH, LD_PRELOAD), the recorder in front of either; and a
// library that is there but cannot serve, in one line and no cards.
#include "tests/keldaxctl/keldaxctl_process.h"
#include "tests/record/record_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The canonical form is absolute, with symbolic links and dots resolved, so it can be compared
// with a path the program prints even when the build directory is reached through a link. For a
// file that does not exist, canonicalFilePath gives an empty string, and the expected lines built
// from it would then lack their path.
QString Resolved(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// These four are filled before main, so before any QCoreApplication exists; QFileInfo does not
// need one. The directory macros must be string literals, since they are joined to the file name
// at compile time.
const QString simulator = SimulatorPath();
const QString vendor = Resolved(QStringLiteral(VENDOR_DRIVER_DIR "/libkeldax.so"));
const QString broken = Resolved(QStringLiteral(BROKEN_DRIVER_DIR "/libkeldax.so"));
const QString partial = Resolved(QStringLiteral(PARTIAL_DRIVER));

// Each environment entry is one NAME=value string, the form in which the data rows build them. The
// launcher, when given, comes from RecordingLauncher. Finish returns the output, error text and
// exit status that the tests compare.
KeldaxctlResult Run(const QStringList &arguments, const QStringList &environment, const QStringList &launcher = {})
{
    return KeldaxctlProcess(arguments, {}, launcher, environment).Finish();
}

// A copy of the vendor's library with its ELF header saying another machine
// (183, AArch64), in a folder of its own.
QString ForAnotherMachine(const QTemporaryDir &dir)
{
    // The copy keeps the name libkeldax.so because its folder is later given through
    // LD_LIBRARY_PATH, where the loader searches by file name.
    const QString path = dir.filePath(QStringLiteral("libkeldax.so"));
    QFile::copy(vendor, path);
    QFile file(path);
    // In an ELF header the machine number follows 16 identification bytes and a 2-byte type, hence
    // offset 18. It is stored low byte first here: B7 00 reads as 0x00B7, which is 183. The length
    // 2 has to be passed explicitly, since the second byte is a NUL and would end the string
    // early.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18) || file.write("\xB7\x00", 2) != 2)
        qFatal("cannot write %s", qPrintable(path));
    // The QFile closes as the function returns, which writes out the two buffered bytes before the
    // caller uses the path.
    return path;
}

}  // namespace

// QtTest calls each test slot once per row of the slot with the same name plus _data, and QFETCH
// reads that row's columns by name. A row therefore only describes an environment and the expected
// text, while the test slot starts the real programs and compares.
class KeldaxctlDriverTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this slot once before the first test, so it takes effect before any row preloads
    // a library.
    void initTestCase() { AllowPreloadingUnderSanitizers(); }
    void namesTheDriverThatAnswers_data();
    void namesTheDriverThatAnswers();
    void listsAVendorsCardsUnmarked();
    void libraryThatCannotServeIsOneLine_data();
    void libraryThatCannotServeIsOneLine();
    void helpVersionAndUsageNeedNoDriver_data();
    void helpVersionAndUsageNeedNoDriver();
    void recorderSaysTheLibraryCannotServe_data();
    void recorderSaysTheLibraryCannotServe();
};

void KeldaxctlDriverTest::namesTheDriverThatAnswers_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("launcher");
    QTest::addColumn<QString>("line");
    // Both expected lines hold the resolved path, although the rows pass VENDOR_DRIVER_DIR as it
    // stands: the program has to report the file it really loaded.
    const QString simulated = "driver " + simulator + " (simulated)";
    const QString real = "driver " + vendor + " (not simulated)";
    QTest::newRow("ours, beside the program") << QStringList{} << QStringList{} << simulated;
    QTest::newRow("a vendor's, through LD_LIBRARY_PATH")
        << QStringList{"LD_LIBRARY_PATH=" VENDOR_DRIVER_DIR} << QStringList{} << real;
    QTest::newRow("a vendor's, preloaded") << QStringList{"LD_PRELOAD=" + vendor} << QStringList{} << real;
    // The recording goes to /dev/null, as only the answer matters here. The expected line still
    // names the simulator, so the recorder must never present itself as the driver.
    QTest::newRow("ours, behind the recorder")
        << QStringList{} << RecordingLauncher("/dev/null") << simulated;
    QTest::newRow("a vendor's, behind the recorder") << QStringList{"LD_LIBRARY_PATH=" VENDOR_DRIVER_DIR}
                                                     << RecordingLauncher("/dev/null")
                                                     << real;
}

void KeldaxctlDriverTest::namesTheDriverThatAnswers()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, launcher);
    QFETCH(QString, line);
    const KeldaxctlResult text = Run({"driver"}, environment, launcher);
    QCOMPARE(text.err, QString());
    QCOMPARE(text.out, QStringList{line});
    QCOMPARE(text.exitCode, 0);

    const KeldaxctlResult json = Run({"driver", "--json"}, environment, launcher);
    // QCOMPARE leaves the function when it fails, so checking the size first keeps first() from
    // being called on an empty list.
    QCOMPARE(json.out.size(), 1);
    const QJsonObject driver = QJsonDocument::fromJson(json.out.first().toUtf8()).object();
    // The text line is rebuilt from the JSON fields, so one expected value checks both forms. A
    // missing "driver" key reads as an empty string and fails the comparison.
    QCOMPARE("driver " + driver["driver"].toString()
                 + (driver["simulated"].toBool() ? " (simulated)" : " (not simulated)"),
             line);
}

// Our simulator's cards are marked in the commands test; a vendor's are not,
// and its JSON names it.
void KeldaxctlDriverTest::listsAVendorsCardsUnmarked()
{
    const QStringList environment{"LD_LIBRARY_PATH=" VENDOR_DRIVER_DIR};
    const KeldaxctlResult text = Run({"list"}, environment);
    QCOMPARE(text.err, QString());
    QCOMPARE(text.out, QStringList{"0  VENDOR-REAL[280]  base 280  device 0A10  COS groups 0"});
    QCOMPARE(text.exitCode, 0);

    const KeldaxctlResult json = Run({"list", "--json"}, environment);
    QCOMPARE(json.out.size(), 1);
    // JSON carries plain numbers where the text line prints hex: base 280 is 0x280, or 640, and
    // device 0A10 is 2576. The whole array is compared, so an added, missing or renamed key fails
    // too, while key order does not matter.
    const QJsonArray expected{QJsonObject{{"card", 0},
                                          {"entry", "VENDOR-REAL[280]"},
                                          {"base", 0x280},
                                          {"deviceId", 0x0A10},
                                          {"cosGroups", 0},
                                          {"driver", vendor},
                                          {"simulated", false},
                                          {"replayed", false}}};
    QCOMPARE(QJsonDocument::fromJson(json.out.first().toUtf8()).array(), expected);
}

// The same line from keldaxctl and the window, with status 1, before any
// card is touched; never our simulator in its place, nor filling its gaps.
void KeldaxctlDriverTest::libraryThatCannotServeIsOneLine_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("reason");
    // The folders are static because a QTemporaryDir deletes its folder when destroyed, and the
    // rows run after this function has returned. There are two because both files must be called
    // libkeldax.so.
    static const QTemporaryDir anotherMachine, notALibrary;
    const QString foreign = ForAnotherMachine(anotherMachine);
    QFile text(notALibrary.filePath(QStringLiteral("libkeldax.so")));
    // These 14 bytes are fewer than an ELF header takes, which is why the loader's complaint in
    // the last row is "file too short".
    if (!text.open(QIODevice::WriteOnly) || text.write("not a library\n") < 0)
        qFatal("cannot write %s", qPrintable(text.fileName()));
    text.close();
    QTest::newRow("a function missing")
        << QStringLiteral("LD_LIBRARY_PATH=" BROKEN_DRIVER_DIR) << broken + ": does not define AbortRequest";
    QTest::newRow("a function missing, preloaded in front of ours")
        << "LD_PRELOAD=" + partial << partial + ": does not define AbortRequest";
    // 62 is the ELF number for x86-64, so this row holds only where keldaxctl itself is built for
    // that machine.
    QTest::newRow("another machine") << "LD_LIBRARY_PATH=" + anotherMachine.path()
                                     << Resolved(foreign) + ": built for another machine (ELF machine 183, this "
                                                            "program's is 62)";
    QTest::newRow("not a library") << "LD_LIBRARY_PATH=" + notALibrary.path() << Resolved(text.fileName()) + ": file too short";
}

void KeldaxctlDriverTest::libraryThatCannotServeIsOneLine()
{
    QFETCH(QString, variable);
    QFETCH(QString, reason);
    const KeldaxctlResult result = Run({"list"}, {variable});
    QCOMPARE(result.out, QStringList());
    QCOMPARE(result.err, "keldaxctl: cannot load the driver library: " + reason + "\n");
    QCOMPARE(result.exitCode, 1);

    // Run starts keldaxctl only, so the window gets a QProcess of its own. It starts from a copy
    // of this process's environment, because setProcessEnvironment replaces the whole set.
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The split is at the first '=', so a value may contain more of them. For LD_PRELOAD=/a/b.so
    // the index is 10: left(10) is the name and mid(11) the path.
    const qsizetype equals = variable.indexOf(u'=');
    environment.insert(variable.left(equals), variable.mid(equals + 1));
    // The offscreen platform lets the window program run on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(KELDAX_SAMPLE_PATH), {});
    // No time limit is set here, so a window that opened and stayed open would block at this call.
    // A program that could not be started returns false and fails at once.
    QVERIFY(window.waitForFinished(-1));
    QCOMPARE(QString::fromUtf8(window.readAllStandardError()),
             "keldax_sample: cannot load the driver library: " + reason + "\n");
    QCOMPARE(window.exitCode(), 1);
}

// What never reaches the driver does not need one: help and the version
// print (the version says the library's line on stderr in place of its
// own), and a bad command line keeps its usage status, before the library
// that cannot serve is loaded. The usage names the program by its short
// name, though it was started by its path.
void KeldaxctlDriverTest::helpVersionAndUsageNeedNoDriver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine");  // stdout's
    QTest::addColumn<QString>("err");
    const QString cannotLoad = "keldaxctl: cannot load the driver library: " + broken + ": does not define AbortRequest\n";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: keldaxctl [options] command [arguments]"
                            << QString();
    QTest::newRow("a command's --help") << QStringList{"wait", "--help"} << 0
                                        << "Usage: keldaxctl [options] wait CARD" << QString();
    QTest::newRow("driver --help") << QStringList{"driver", "--help"} << 0
                                   << "Usage: keldaxctl [options] driver" << QString();
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "keldaxctl " KELDAXCTL_VERSION << cannotLoad;
    QTest::newRow("offset not hex") << QStringList{"read", "0", "x"} << 2 << QString()
                                    << "keldaxctl: offset 'x' is not hex: digits 0-9 and A-F, with or without 0x\n";
    QTest::newRow("unknown command") << QStringList{"erase"} << 2 << QString()
                                     << "keldaxctl: unknown command 'erase'; see keldaxctl --help\n";
    QTest::newRow("a card command") << QStringList{"read", "0", "0"} << 1 << QString() << cannotLoad;
}

void KeldaxctlDriverTest::helpVersionAndUsageNeedNoDriver()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);
    QFETCH(QString, err);
    // Every row runs against the broken library, so a row with an empty err also shows that its
    // command finished without reporting it.
    const KeldaxctlResult result = Run(arguments, {"LD_LIBRARY_PATH=" BROKEN_DRIVER_DIR});
    QCOMPARE(result.err, err);
    // value(0) gives an empty string when nothing was printed, which matches the rows whose
    // firstLine is QString().
    QCOMPARE(result.out.value(0), firstLine);
    QCOMPARE(result.exitCode, exitCode);
}

// The reasons are the ones expected without the recorder, so putting it in front must not change
// which library is blamed or why.
void KeldaxctlDriverTest::recorderSaysTheLibraryCannotServe_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a function missing")
        << QStringLiteral("LD_LIBRARY_PATH=" BROKEN_DRIVER_DIR) << broken + ": does not define AbortRequest";
    QTest::newRow("a function missing, preloaded behind the recorder")
        << "LD_PRELOAD=" + partial << partial + ": does not define AbortRequest";
}

// The recorder calls the same one library as the program would; nothing is
// recorded, and keldax-record says why rather than that the program made no
// driver call.
void KeldaxctlDriverTest::recorderSaysTheLibraryCannotServe()
{
    QFETCH(QString, variable);
    QFETCH(QString, reason);
    const QTemporaryDir dir;
    const KeldaxctlResult result =
        Run({"list"}, {variable}, RecordingLauncher(dir.filePath(QStringLiteral("list.jsonl"))));
    // The reason is expected twice and in this order: keldaxctl's own line first, then the one
    // keldax-record adds. Both must name the same library file.
    QCOMPARE(result.err, "keldaxctl: cannot load the driver library: " + reason
                             + "\nkeldax-record: nothing recorded: the driver library cannot serve: " + reason + "\n");
    QCOMPARE(result.exitCode, 1);
}

// The guiless main creates only a QCoreApplication, so this process needs no display; the window
// runs in a process of its own.
QTEST_GUILESS_MAIN(KeldaxctlDriverTest)
#include "keldaxctl_driver_test.moc"
