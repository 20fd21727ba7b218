/*
 * Writes small settings files into temporary folders, reads them back through the settings
 * readers, and checks the values, the defaults and the wording of refusals. Most tests walk a
 * table of cases: write() puts a case's text and file mode on disk, a reader parses it, and the
 * result is compared with the row. The readers report trouble differently: the deployment reader
 * fills fileProblem, the mail and target readers return a problem beside an optional value, and
 * the login and mail password readers throw. Some tests change process-wide state, namely the
 * working directory, HOME and XDG_CONFIG_HOME, and put it back before they end, so they must not
 * run in parallel threads of one process.
 */
#include "base/Exception.h"
#include "settings/DeploymentSettings.h"
#include "settings/IniFile.h"
#include "settings/LoginSettings.h"
#include "settings/MailSettings.h"
#include "settings/TargetSettings.h"
#include "support/GTestPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default mode, 0600, is the one the reader accepts for a file with a password, so a test
// passes other permissions only when the mode is what it examines. The ASSERT inside returns from
// this helper alone: after a failed open the calling test goes on, marked as failed.
void write(const QString& path, const QByteArray& content,
           QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The mode is set after the content is written and the file closed, so a mode without owner
    // write, such as ReadOwner | ReadOther, still ends up on a complete file.
    file.setPermissions(permissions);
}

// "業務" (sales) in Big5
const QByteArray kBig5Sales("\xB7\x7E\xB0\xC8");

}  // namespace

// The reader gets only a folder and finds Lonin.Ini in it by itself. A missing file, section or
// key is no error: USER falls back to the prompt text and the two MB values to empty. Quotes go
// only as a matching pair, and the blanks inside them survive: MB001=" C01 " gives " C01 " with
// its blanks, while MB002='x keeps its lone quote.
TEST(LoginSettingsReader, ReadsTheThreeKeysWithTheirDefaults) {
    struct Case {
        const char* name;
        QByteArray content;  // nothing written when null
        settings::LoginSettings expected;
    } cases[] = {
        {"no file", QByteArray(), {QStringLiteral("請輸入個人代碼"), {}, {}}},
        {"no section", "[OTHER]\nMB001=C01\n", {QStringLiteral("請輸入個人代碼"), {}, {}}},
        {"no key", "[LOGIN_DS]\nUSER=u7\n", {QStringLiteral("u7"), {}, {}}},
        {"empty company code",
         "[LOGIN_DS]\nMB001=\nMB002=x\n",
         {QStringLiteral("請輸入個人代碼"), {}, QStringLiteral("x")}},
        {"values as they stand",
         "[LOGIN_DS]\r\nUSER=A01\r\nMB001=C_KVA\r\nMB002=2\r\n",
         {QStringLiteral("A01"), QStringLiteral("C_KVA"), QStringLiteral("2")}},
        {"names without regard to case",
         "[login_ds]\nmb001=c_kva\n",
         {QStringLiteral("請輸入個人代碼"), QStringLiteral("c_kva"), {}}},
        {"blanks around a value go",
         "[LOGIN_DS]\nMB001 =  A B  \n",
         {QStringLiteral("請輸入個人代碼"), QStringLiteral("A B"), {}}},
        {"matching quotes go",
         "[LOGIN_DS]\nMB001=\" C01 \"\nMB002='x\n",
         {QStringLiteral("請輸入個人代碼"), QStringLiteral(" C01 "), QStringLiteral("'x")}},
        {"comments and the first of repeated keys",
         "; MB001=no\n[LOGIN_DS]\n;MB001=no\nMB001=first\nMB001=second\n",
         {QStringLiteral("請輸入個人代碼"), QStringLiteral("first"), {}}},
        {"a semicolon inside a value stays",
         "[LOGIN_DS]\nMB001=a ;b\n",
         {QStringLiteral("請輸入個人代碼"), QStringLiteral("a ;b"), {}}},
        {"Big5 text", "[LOGIN_DS]\nUSER=" + kBig5Sales + "\n", {QStringLiteral("業務"), {}, {}}},
        {"a byte that is not Big5",
         "[LOGIN_DS]\nMB001=A\xFFZ\n",
         {QStringLiteral("請輸入個人代碼"), QStringLiteral("A\uFFFDZ"), {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir windows;
        // A null array means that no file is made at all, which differs from an empty file. Each
        // case has a temporary folder of its own, so "no file" cannot meet one left by another
        // case.
        if (!c.content.isNull()) write(QDir(windows.path()).filePath(QStringLiteral("Lonin.Ini")), c.content);
        const settings::LoginSettings s = settings::readLoginSettings(windows.path());
        // QString compares a null string and an empty one as equal, so the {} entries in the table
        // accept either from the reader.
        EXPECT_EQ(s.user, c.expected.user);
        EXPECT_EQ(s.companyCode, c.expected.companyCode);
        EXPECT_EQ(s.otherValue, c.expected.otherValue);
    }
}

// The limit counts bytes of the file, not decoded characters. MB001 has 3000 one-byte letters and
// keeps 2047. MB002 has 2046 letters and then two-byte characters: the first one's lead byte is
// byte 2047 and its second byte is 2048, beyond the cut. Half a character is dropped rather than
// decoded into a replacement mark, which leaves 2046 letters.
TEST(LoginSettingsReader, CutsAValueTo2047BytesWithoutSplittingACharacter) {
    QTemporaryDir windows;
    const QByteArray ascii(3000, 'A');
    QByteArray big5 = QByteArray(2046, 'B') + kBig5Sales;  // the second Big5 character starts at byte 2047
    write(QDir(windows.path()).filePath(QStringLiteral("Lonin.Ini")),
          "[LOGIN_DS]\nMB001=" + ascii + "\nMB002=" + big5 + "\n");
    const settings::LoginSettings s = settings::readLoginSettings(windows.path());
    EXPECT_EQ(s.companyCode, QString(2047, u'A'));
    EXPECT_EQ(s.otherValue, QString(2046, u'B'));  // the lead byte alone at 2047 is no character
}

// A decoy file lies in the working directory while the folder given to the reader is empty. A
// reader that fell back to the working directory would return WRONG instead of an empty code.
TEST(LoginSettingsReader, ReadsOnlyTheWindowsDirectory) {
    QTemporaryDir windows;
    QTemporaryDir elsewhere;
    write(QDir(elsewhere.path()).filePath(QStringLiteral("Lonin.Ini")), "[LOGIN_DS]\nMB001=WRONG\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const settings::LoginSettings s = settings::readLoginSettings(windows.path());
    // The working directory belongs to the whole process, so it is put back before the check and
    // later tests start from where they expect to be.
    QDir::setCurrent(before);
    EXPECT_TRUE(s.companyCode.isEmpty());
}

TEST(DeploymentSettingsReader, ReadsTheSectionWithDefaults) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    write(path,
          "[Deployment]\nServerAddress=10.0.0.5,1433\nSystemCatalog=ERPSYS\nSqlUser=salesstats\n"
          "SqlPassword=s3cret\nWindowsDirectory=win\n");
    const settings::DeploymentSettings s = settings::readDeploymentSettings(path);
    EXPECT_TRUE(s.fileProblem.isEmpty()) << s.fileProblem.toStdString();
    EXPECT_EQ(s.serverAddress, QStringLiteral("10.0.0.5,1433"));
    EXPECT_EQ(s.sqlUser, QStringLiteral("salesstats"));
    EXPECT_EQ(s.sqlPassword, QStringLiteral("s3cret"));
    EXPECT_EQ(s.engine.engine, platform::Engine::SqlServer);
    EXPECT_EQ(s.engine.odbcDriver, QStringLiteral("FreeTDS"));
    // Encrypted and verified against the system's trust store unless the file says otherwise.
    EXPECT_TRUE(s.engine.security.encrypt);
    EXPECT_FALSE(s.engine.security.trustServerCertificate);
    EXPECT_TRUE(s.engine.security.certificateAuthority.isEmpty());
    EXPECT_EQ(s.windowsDirectory, QDir(dir.path()).filePath(QStringLiteral("win")));  // beside the file
    // The first argument decides whether AlternateServer is required: the same settings are
    // complete with false and lack that key with true.
    EXPECT_TRUE(s.missingFor(false, true).isEmpty());
    EXPECT_TRUE(s.missingFor(true, true).contains(QStringLiteral("AlternateServer")));
}

// Reading an absent or partial file does not throw. The gap comes to light when missingFor is
// asked what a given use needs, and its text names the file together with the keys, so that a user
// knows where to add them.
TEST(DeploymentSettingsReader, AMissingFileOrSettingIsNamedAtFirstUse) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    const settings::DeploymentSettings none = settings::readDeploymentSettings(path);
    EXPECT_TRUE(none.missingFor(false, false).contains(path));
    write(path, "[Deployment]\nServerAddress=db1\n");
    const settings::DeploymentSettings partial = settings::readDeploymentSettings(path);
    const QString missing = partial.missingFor(false, true);
    EXPECT_TRUE(missing.contains(path));
    EXPECT_TRUE(missing.contains(QStringLiteral("SqlPassword")));
    EXPECT_TRUE(missing.contains(QStringLiteral("SystemCatalog")));
    // No login is assumed: the site names the one it made for the program.
    EXPECT_TRUE(missing.contains(QStringLiteral("SqlUser")));
    // A key that is set must stay out of the list; otherwise the text would send the user to a
    // line that is already right.
    EXPECT_FALSE(missing.contains(QStringLiteral("ServerAddress")));
}

// Encrypt and TrustServerCertificate take Microsoft's driver's words; CertificateAuthority is a
// readable file, taken from the settings file's folder when relative. Anything else is refused
// by name rather than read as the default.
TEST(DeploymentSettingsReader, ReadsTheTransportSecurityKeys) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    const QString authority = QDir(dir.path()).filePath(QStringLiteral("ca.pem"));
    // The authority file has to exist before the cases run, because a name that leads to no
    // readable file is itself refused, as the missing.pem row shows.
    write(authority, "-----BEGIN CERTIFICATE-----\n");
    struct Case {
        QByteArray keys;
        bool encrypt;
        bool trust;
        QString authority;
        const char* problem;  // a word of the refusal, or nullptr
    };
    // The accepted words ignore case, as Optional and YES show. A relative ca.pem and the absolute
    // path give the same result. In the refused rows the encrypt, trust and authority columns are
    // only fillers: the loop checks the refusal and moves on before it would compare them.
    const std::vector<Case> cases = {
        {"Encrypt=no\n", false, false, {}, nullptr},
        {"Encrypt=Optional\nTrustServerCertificate=YES\n", false, true, {}, nullptr},
        {"Encrypt=true\nTrustServerCertificate=false\nCertificateAuthority=ca.pem\n", true, false, authority,
         nullptr},
        {"CertificateAuthority=" + authority.toUtf8() + "\n", true, false, authority, nullptr},
        {"Encrypt=strict\n", true, false, {}, "Encrypt"},
        {"TrustServerCertificate=1\n", true, false, {}, "TrustServerCertificate"},
        {"CertificateAuthority=missing.pem\n", true, false, {}, "CertificateAuthority"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        write(path, "[Deployment]\nServerAddress=db1\nSqlUser=u\n" + c.keys);
        const settings::DeploymentSettings s = settings::readDeploymentSettings(path);
        if (c.problem) {
            EXPECT_TRUE(s.fileProblem.contains(path)) << s.fileProblem.toStdString();
            // The refusal has to name the key at fault as well as the file, since several keys of
            // the section may be set at once.
            EXPECT_TRUE(s.fileProblem.contains(QLatin1String(c.problem))) << s.fileProblem.toStdString();
            continue;
        }
        EXPECT_TRUE(s.fileProblem.isEmpty()) << s.fileProblem.toStdString();
        EXPECT_EQ(s.engine.security.encrypt, c.encrypt);
        EXPECT_EQ(s.engine.security.trustServerCertificate, c.trust);
        EXPECT_EQ(s.engine.security.certificateAuthority, c.authority);
    }
}

// FreeTDS gets the server and the certificate authority as lines of its own settings file, read
// into 255 bytes: a value its line cannot hold, or one it would read as something else, is a
// settings error naming the key and the limit, never cut into a line of its own.
TEST(DeploymentSettingsReader, ValuesFreeTdsCannotHoldAreRefusedByKey) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    // A readable authority file whose path is `bytes` long; with `tail` at its end.
    const auto authorityOf = [&](qsizetype bytes, const QString& tail) {
        QString file = QDir(dir.path()).filePath(QStringLiteral("certs"));
        // Gives the bytes left for the last name after its slash and the tail. Each folder added
        // uses 101 bytes, so the loop stops with 0 to 100 left and never goes negative. For a
        // 30-byte start, 243 bytes and ".pem": 208 left, then 107, then 6, so the name is six
        // letters plus ".pem" and the path is 30 + 202 + 1 + 6 + 4 = 243 bytes. Sizes are taken in
        // UTF-8 because the limit is in bytes and the temporary folder's own path may not be
        // ASCII.
        const auto left = [&] { return bytes - file.toUtf8().size() - 1 - tail.toUtf8().size(); };
        while (left() > 100) file += u'/' + QString(100, u'c');  // folders until the rest fits a name
        // QFile does not create folders, so the whole chain must exist before the file is written
        // into it.
        QDir().mkpath(file);
        file += u'/' + QString(left(), u'c') + tail;
        write(file, "-----BEGIN CERTIFICATE-----\n");
        return file;
    };
    const QString atTheLimit = authorityOf(243, QStringLiteral(".pem"));
    const QString aByteOver = authorityOf(244, QStringLiteral(".pem"));
    // The tail is 17 bytes long, so in a path of 260 bytes it begins right after byte 243. Cutting
    // the value at the limit would leave exactly the text " encryption = off" over, which reads as
    // a setting of its own.
    const QString splitting = authorityOf(260, QStringLiteral(" encryption = off"));
    // These two checks prove the helper's arithmetic first. If the lengths were off by one, the
    // cases on either side of the limit would no longer test the limit.
    ASSERT_EQ(atTheLimit.toUtf8().size(), 243);
    ASSERT_EQ(aByteOver.toUtf8().size(), 244);
    // One byte more than a host may have. The limit applies to the host without its port: 246
    // letters followed by ",1433" are accepted, 247 are not.
    const QByteArray longHost(247, 'h');
    struct Case {
        const char* what;
        QByteArray keys;
        const char* key;      // the key the refusal names, or nullptr
        const char* detail;   // and a word of why
    };
    const std::vector<Case> cases = {
        {"an authority path at the limit", "CertificateAuthority=" + atTheLimit.toUtf8(), nullptr, nullptr},
        {"one byte over", "CertificateAuthority=" + aByteOver.toUtf8(), "CertificateAuthority", "at most 243 bytes"},
        {"a path that would split into a second line", "CertificateAuthority=" + splitting.toUtf8(),
         "CertificateAuthority", "at most 243 bytes"},
        {"a host at the limit", "ServerAddress=" + longHost.left(246) + ",1433", nullptr, nullptr},
        {"a host a byte over", "ServerAddress=" + longHost + ",1433", "ServerAddress", "at most 246 bytes"},
        {"a comment mark", "ServerAddress=db1;encryption=off", "ServerAddress", "\";\""},
        {"two blanks", "ServerAddress=db1\\my  instance", "ServerAddress", "two blanks"},
        {"a control character", "AlternateServer=db1\x01", "AlternateServer", "control character"},
        // Not given to FreeTDS: Encrypt=no writes no authority.
        {"an unused authority", "Encrypt=no\nCertificateAuthority=" + aByteOver.toUtf8(), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that sets ServerAddress itself must not get the default line too, or the key
        // would stand twice in the section. The test looks at the start of the text, so such a
        // case has to put that key first.
        write(path, "[Deployment]\nSqlUser=u\nSqlPassword=p\n" +
                        (c.keys.startsWith("ServerAddress") ? QByteArray() : QByteArray("ServerAddress=db1\n")) +
                        c.keys + "\n");
        const settings::DeploymentSettings s = settings::readDeploymentSettings(path);
        if (!c.key) {
            EXPECT_TRUE(s.fileProblem.isEmpty()) << s.fileProblem.toStdString();
            continue;
        }
        // Looking for "sets KEY to" instead of the bare key makes sure that the message blames
        // this key and does not merely mention it.
        EXPECT_TRUE(s.fileProblem.contains(QStringLiteral("sets %1 to").arg(QLatin1String(c.key))))
            << s.fileProblem.toStdString();
        EXPECT_TRUE(s.fileProblem.contains(QString::fromUtf8(c.detail))) << s.fileProblem.toStdString();
    }
}

// The file is refused as soon as its group or other users may read it while it holds a password.
// Refusal also means that the password is not handed on: sqlPassword comes back empty, and the
// message gives the mode to set, 0600, without quoting the password itself.
TEST(DeploymentSettingsReader, RefusesAPasswordFileOthersCanRead) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    const QByteArray content = "[Deployment]\nServerAddress=db1\nSystemCatalog=S\nSqlPassword=TopSecret77\n";
    struct Case {
        QFile::Permissions permissions;
        bool refused;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, false},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true},
        {QFile::ReadOwner | QFile::ReadOther, true},
    };
    for (const Case& c : cases) {
        write(path, content, c.permissions);
        const settings::DeploymentSettings s = settings::readDeploymentSettings(path);
        EXPECT_EQ(!s.fileProblem.isEmpty(), c.refused);
        if (c.refused) {
            EXPECT_TRUE(s.sqlPassword.isEmpty());
            EXPECT_TRUE(s.fileProblem.contains(path));
            EXPECT_TRUE(s.fileProblem.contains(QStringLiteral("0600")));
            EXPECT_FALSE(s.fileProblem.contains(QStringLiteral("TopSecret77")));
        }
    }
    // Without a password the same modes are fine.
    write(path, "[Deployment]\nEngine=Embedded\nServerAddress=db1\n", QFile::ReadOwner | QFile::ReadOther);
    EXPECT_TRUE(settings::readDeploymentSettings(path).fileProblem.isEmpty());
}

// A settings file another user owns, or other users can change or replace, could send the program
// (and its password) to another server or make it load another library: it is refused by name with
// the fix, as ssh refuses such files. Root's files are trusted.
TEST(DeploymentSettingsReader, RefusesAFileSomeoneElseCanChange) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString path = QDir(folder).filePath(QStringLiteral("salesstats.ini"));
    // There is no password here, so the rule on who may read the file stays out of play and mode
    // 0644 can pass. What remains under test is who can write the file or its folder.
    const QByteArray content = "[Deployment]\nEngine=Embedded\nServerAddress=db1\n";
    const mode_t ownFolder = 0755;
    struct Case {
        const char* what;
        mode_t file;
        mode_t folder;
        const char* fix;  // nullptr: used
    } cases[] = {
        {"the owner's, read by all", 0644, ownFolder, nullptr},
        {"the owner's alone", 0600, 0700, nullptr},
        {"any user may write it", 0646, ownFolder, "chmod go-w"},
        {"its group may write it", 0664, ownFolder, "chmod go-w"},
        {"its folder's group may write there", 0644, 0775, "lies in a folder other users can write"},
        {"anyone may write in its folder", 0644, 0777, "lies in a folder other users can write"},
        {"anyone may write in its folder, sticky", 0644, 01777, "lies in a folder other users can write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every mode in the table keeps owner write, so the file left by the case before can be
        // opened and rewritten here. The real modes are then set with chmod, which is not subject
        // to the umask and can set the sticky bit, which QFile::Permissions has no flag for.
        write(path, content, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.file), 0);
        // The sticky bit does not make a folder acceptable: 01777 is refused with the same words
        // as 0777.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        const QString problem = settings::readDeploymentSettings(path).fileProblem;
        if (!c.fix) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QLatin1String(c.fix))) << problem.toStdString();
    }
    // The last case leaves the folder at 01777. It has to be closed again before the ownership
    // checks, which expect a message about the owner and not about the folder's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);

    // Another user's file, or a folder of another user's: only root can make one here.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    write(path, content, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    QString problem = settings::readDeploymentSettings(path).fileProblem;
    EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("another user (uid 65534)"))) << problem.toStdString();
    // The file goes back to root before the folder is given away, so the second message can only
    // come from the folder's owner. Both use the same uid and differ only in their wording.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    problem = settings::readDeploymentSettings(path).fileProblem;
    EXPECT_TRUE(problem.contains(QStringLiteral("a folder of another user's (uid 65534)"))) << problem.toStdString();
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
}

// OdbcDriver is a driver's registered name, or the path of a library that only root can change.
TEST(DeploymentSettingsReader, OdbcDriverIsARegisteredNameOrARootOwnedLibrary) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    const QString library = QDir(dir.path()).filePath(QStringLiteral("x.so"));
    // The content is no library on purpose. When the test runs as root this file is accepted,
    // which shows that the check rests on the path, the owner and the mode and does not load the
    // library.
    write(library, "not a library", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // The file belongs to whoever runs the test, so the expectation for its row depends on the
    // user: refused for an ordinary user, accepted for root. The other rows give the same result
    // for both.
    const bool root = ::geteuid() == 0;
    struct Case {
        QString driver;
        bool refused;
    } cases[] = {
        {QStringLiteral("FreeTDS"), false},
        {QStringLiteral("ODBC Driver 18 for SQL Server"), false},
        {QStringLiteral("lib/x.so"), true},           // relative
        {QStringLiteral("/nonexistent/x.so"), true},  // no such file
        {library, !root},                             // the user's own file, root's when root
        {dir.path(), true},                           // a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver.toStdString());
        write(path, "[Deployment]\nServerAddress=db1\nOdbcDriver=" + c.driver.toUtf8() + "\n");
        const QString problem = settings::readDeploymentSettings(path).fileProblem;
        EXPECT_EQ(!problem.isEmpty(), c.refused) << problem.toStdString();
        if (c.refused) {
            EXPECT_TRUE(problem.contains(QStringLiteral("OdbcDriver"))) << problem.toStdString();
        }
    }
    // A library anyone can change is refused even when root owns it.
    QFile(library).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                  QFile::WriteOther);
    // In a run as root this file passed in the loop above, so the added write permission is the
    // one thing that can cause the refusal. For an ordinary user the owner already rules it out.
    write(path, "[Deployment]\nServerAddress=db1\nOdbcDriver=" + library.toUtf8() + "\n");
    EXPECT_FALSE(settings::readDeploymentSettings(path).fileProblem.isEmpty());
}

// Windows editors start a UTF-8 file with a byte-order mark; both settings files are read as if it
// were not there.
TEST(SettingsFiles, AByteOrderMarkAtTheStartIsSkipped) {
    QTemporaryDir dir;
    const QByteArray bom("\xEF\xBB\xBF");
    // The mark must not become part of the first line, or "[LOGIN_DS]" would not be recognised as
    // a section and the code would come back empty. Nor does a UTF-8 mark change how the login
    // file is decoded: the value after it is still Big5.
    write(QDir(dir.path()).filePath(QStringLiteral("Lonin.Ini")),
          bom + "[LOGIN_DS]\r\nMB001=" + kBig5Sales + "\r\n");
    EXPECT_EQ(settings::readLoginSettings(dir.path()).companyCode, QStringLiteral("業務"));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    write(path, bom + "[Deployment]\nEngine=Embedded\nServerAddress=db1\nSystemCatalog=ERPSYS\n");
    const settings::DeploymentSettings s = settings::readDeploymentSettings(path);
    EXPECT_TRUE(s.fileProblem.isEmpty()) << s.fileProblem.toStdString();
    EXPECT_EQ(s.systemCatalog, QStringLiteral("ERPSYS"));
    EXPECT_EQ(s.engine.engine, platform::Engine::Embedded);
}

// A file larger than any settings file is refused, naming it, instead of being read into memory.
TEST(SettingsFiles, AFileLargerThanOneMegabyteIsRefusedByName) {
    QTemporaryDir dir;
    // The padding consists of comment lines of 203 bytes, so the text stays a well-formed settings
    // file and its size is the only reason to refuse it.
    const QByteArray padding = "; " + QByteArray(200, 'x') + "\n";
    QByteArray big;
    while (big.size() <= 2 * 1024 * 1024) big += padding;
    const QString login = QDir(dir.path()).filePath(QStringLiteral("Lonin.Ini"));
    // The setting stands ahead of the padding. A reader that cut the file at the limit instead of
    // refusing it would find C01 and pass unnoticed; the ADD_FAILURE below catches that.
    write(login, "[LOGIN_DS]\nMB001=C01\n" + big);
    try {
        settings::readLoginSettings(dir.path());
        ADD_FAILURE() << "a 2 MB login settings file was read";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.message().contains(login)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("1 MB"))) << e.message().toStdString();
    }
    const QString deployment = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    write(deployment, "[Deployment]\nServerAddress=db1\n" + big);
    // The same condition reaches the caller in another way here: this reader does not throw but
    // puts the refusal into fileProblem, and none of the file's values are used.
    const settings::DeploymentSettings s = settings::readDeploymentSettings(deployment);
    EXPECT_TRUE(s.fileProblem.contains(deployment)) << s.fileProblem.toStdString();
    EXPECT_TRUE(s.serverAddress.isEmpty());
    // Just under the limit is still read.
    write(login, "[LOGIN_DS]\nMB001=C01\n" + big.left(settings::IniFile::kMaxBytes - 32));
    EXPECT_EQ(settings::readLoginSettings(dir.path()).companyCode, QStringLiteral("C01"));
}

// The settings file is looked for beside the program, then in the user's configuration folder,
// then in /etc/salesstats; the first that exists is read, and the password rule holds for each.
TEST(SettingsFiles, TheFirstOfTheThreePlacesThatHoldsAFileWins) {
    QTemporaryDir home;
    const QString bin = QDir(home.path()).filePath(QStringLiteral("bin"));
    const QString config = QDir(home.path()).filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(config + QStringLiteral("/salesstats")));
    // Both variables are saved because the test redirects them for the whole process. HOME points
    // into the temporary folder, so the real user's own settings cannot be found.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());

    const QString beside = QDir(bin).filePath(QStringLiteral("salesstats.ini"));
    const QString inConfig = QDir(config).filePath(QStringLiteral("salesstats/salesstats.ini"));
    const QString inHome = QDir(home.path()).filePath(QStringLiteral(".config/salesstats/salesstats.ini"));

    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    EXPECT_EQ(settings::deploymentSettingsPlaces(bin),
              (QStringList{beside, inConfig, QStringLiteral("/etc/salesstats/salesstats.ini")}));
    write(inConfig, "[Deployment]\nEngine=Embedded\nServerAddress=db2\n");
    EXPECT_EQ(settings::readInstalledSettings(bin).filePath, inConfig);
    write(beside, "[Deployment]\nEngine=Embedded\nServerAddress=db1\n");
    // With the embedded engine ServerAddress is a path, resolved against the folder of the file
    // that was read: db1 becomes bin/db1. The value also proves which file won, since the other
    // one says db2.
    EXPECT_EQ(settings::readInstalledSettings(bin).serverAddress, QDir(bin).filePath(QStringLiteral("db1")));
    // Removing the first file makes the one in the configuration folder the first that exists
    // again, which the next check relies on.
    QFile::remove(beside);

    // The password rule holds wherever the file is.
    write(inConfig, "[Deployment]\nServerAddress=db2\nSqlPassword=pw\n", QFile::ReadOwner | QFile::ReadGroup);
    const settings::DeploymentSettings open = settings::readInstalledSettings(bin);
    EXPECT_TRUE(open.fileProblem.contains(QStringLiteral("0600"))) << open.fileProblem.toStdString();
    EXPECT_TRUE(open.sqlPassword.isEmpty());

    // Without XDG_CONFIG_HOME the user's folder is ~/.config.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings::deploymentSettingsPlaces(bin)[1], inHome);
    const settings::DeploymentSettings none = settings::readInstalledSettings(bin);
    // When none of the places holds a file, the problem lists all three so that the user sees
    // where one may go. A machine with the program installed can have a real file in /etc, and the
    // search would then succeed, so the check is left out there.
    if (!QFileInfo::exists(QStringLiteral("/etc/salesstats/salesstats.ini"))) {
        for (const QString& place : {beside, inHome, QStringLiteral("/etc/salesstats/salesstats.ini")})
            EXPECT_TRUE(none.fileProblem.contains(place)) << none.fileProblem.toStdString();
    }
    qputenv("HOME", savedHome);
    // qgetenv returns an empty array for a variable that is not set, so an empty value means there
    // is nothing to put back.
    if (savedConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

// Section [Mail]: what a good section gives, and each missing or bad key named; no section, no
// mail. The password file must be its owner's alone.
TEST(MailSettingsReader, ReadsTheSectionOrNamesTheKeyAtFault) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    write(QDir(dir.path()).filePath(QStringLiteral("ca.pem")), "-----BEGIN CERTIFICATE-----\n");
    const QByteArray deployment = "[Deployment]\nServerAddress=db\nSystemCatalog=ERPSYS\n";

    // The certificate file must already exist, but the password file does not yet: the reader only
    // resolves its path, and the content is checked later by readMailPassword. Port and StartTls
    // are left out so that their defaults, 587 and on, show. To is split at commas and the blanks
    // around each address go.
    write(path, deployment + "[Mail]\nServer=mail.example.com\nFrom=stats@example.com\n"
                             "To=boss@example.com, sales@example.com\nCertificateAuthority=ca.pem\n"
                             "User=robot\nPasswordFile=mail.password\n");
    settings::MailSettingsReading read = settings::readMailSettings(path);
    ASSERT_TRUE(read.mail.has_value()) << read.problem.toStdString();
    EXPECT_EQ(read.mail->host, QStringLiteral("mail.example.com"));
    EXPECT_EQ(read.mail->port, 587);
    EXPECT_TRUE(read.mail->startTls);
    EXPECT_EQ(read.mail->to, (QStringList{"boss@example.com", "sales@example.com"}));
    EXPECT_EQ(read.mail->certificateAuthority, QDir(dir.path()).filePath(QStringLiteral("ca.pem")));
    EXPECT_EQ(read.mail->passwordFile, QDir(dir.path()).filePath(QStringLiteral("mail.password")));

    write(path, deployment);
    read = settings::readMailSettings(path);
    // Neither mail nor a problem means that mail is simply not set up. Callers can tell this from
    // a faulty section, which gives no mail but does give a problem.
    EXPECT_FALSE(read.mail.has_value());
    EXPECT_TRUE(read.problem.isEmpty());

    // Each row has one fault, and the wording tells a missing key ("does not set") from a bad
    // value ("sets"). A port must be plain digits above zero, so 0, 25x, +25 and one with a
    // leading blank are refused. Angle brackets are refused in addresses because SMTP uses them to
    // mark where an address ends. User and PasswordFile only work as a pair, and the one that
    // stands alone is the one named.
    const struct {
        const char* section;
        const char* named;
    } bad[] = {
        {"From=a@example.com\nTo=b@example.com\n", "does not set Server"},
        {"Server=mail\nTo=b@example.com\n", "does not set From"},
        {"Server=mail\nFrom=a@example.com\n", "does not set To"},
        {"Server=mail:0\nFrom=a@example.com\nTo=b@example.com\n", "sets Server"},
        {"Server=mail:25x\nFrom=a@example.com\nTo=b@example.com\n", "sets Server"},
        {"Server=mail;rm\nFrom=a@example.com\nTo=b@example.com\n", "sets Server"},
        {"Server=mail:+25\nFrom=a@example.com\nTo=b@example.com\n", "sets Server"},
        {"Server=mail: 25\nFrom=a@example.com\nTo=b@example.com\n", "sets Server"},
        {"Server=mail\nFrom=a@example.com> RCPT TO:<x@y\nTo=b@example.com\n", "sets From"},
        {"Server=mail\nFrom=a@example.com\nTo=b@example.com, <c@example.com>\n", "sets To"},
        {"Server=mail\nFrom=a@example.com\nTo=b@example.com\nStartTls=maybe\n", "sets StartTls"},
        {"Server=mail\nFrom=a@example.com\nTo=b@example.com\nCertificateAuthority=missing.pem\n",
         "sets CertificateAuthority"},
        {"Server=mail\nFrom=a@example.com\nTo=b@example.com\nUser=robot\n", "sets User"},
        {"Server=mail\nFrom=a@example.com\nTo=b@example.com\nPasswordFile=p\n", "sets PasswordFile"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.section);
        write(path, deployment + "[Mail]\n" + c.section);
        read = settings::readMailSettings(path);
        EXPECT_FALSE(read.mail.has_value());
        EXPECT_TRUE(read.problem.contains(QLatin1String(c.named))) << read.problem.toStdString();
    }

    const QString passwordFile = QDir(dir.path()).filePath(QStringLiteral("mail.password"));
    write(passwordFile, "pa ss\nignored\n");
    // The password is the first line without its line ending. The blank inside it is kept and the
    // second line has no effect.
    EXPECT_EQ(settings::readMailPassword(passwordFile), QByteArray("pa ss"));
    write(passwordFile, "pa ss\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_THROW(settings::readMailPassword(passwordFile), platform::Exception);
    EXPECT_THROW(settings::readMailPassword(passwordFile + QStringLiteral(".none")), platform::Exception);
    // The longest password is taken whole; a longer one is refused rather than cut.
    for (const qsizetype length : {settings::kLongestMailPassword, settings::kLongestMailPassword + 1, qsizetype{6000}}) {
        SCOPED_TRACE(length);
        const QByteArray password(length, 'p');
        // The length limit applies to the password without its line ending. With "\r\n" the file
        // is two bytes longer than the longest password and is still accepted, and neither of
        // those bytes may end up in the result.
        for (const QByteArray& end : {QByteArray(), QByteArray("\r\n")}) {
            write(passwordFile, password + end);
            if (length <= settings::kLongestMailPassword) {
                EXPECT_EQ(settings::readMailPassword(passwordFile), password);
                continue;
            }
            try {
                settings::readMailPassword(passwordFile);
                ADD_FAILURE() << "a password of " << length << " bytes was taken";
            } catch (const platform::Exception& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("longer than 4096 bytes"))) << e.message().toStdString();
            }
        }
    }
}

// Section [Targets]: MonthlyShares gives twelve per cents adding up to exactly 100, decimals with
// "."; anything else is refused by name, the sum named when that is what is wrong. Unset or empty:
// the even pace.
TEST(TargetSettingsReader, MonthlySharesAreTwelvePerCentsAddingUpTo100) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("salesstats.ini"));
    const QByteArray deployment = "[Deployment]\nServerAddress=db\n";
    // Builds the expected array. Each text is dereferenced without a check and stored by position,
    // so a row must pass valid numbers and no more than twelve of them.
    const auto shares = [](std::initializer_list<const char*> texts) {
        std::array<platform::Decimal, 12> a;
        size_t i = 0;
        for (const char* t : texts) a[i++] = *platform::Decimal::parse(t);
        return a;
    };
    // No value is expected both when nothing is set and when the list is refused; only the problem
    // text separates the two. The faulty lists of eleven, of thirteen, with an empty month and
    // with 1e1 would all add up to 100, so the sum alone could not reject them. The list with -10
    // adds up to 120, yet its message is about the negative share, which therefore comes before
    // the sum.
    struct Case {
        const char* label;
        QByteArray section;
        std::optional<std::array<platform::Decimal, 12>> expected;
        const char* problem;  // a part of it; empty when there is none
    } cases[] = {
        {"no section", "", std::nullopt, ""},
        {"no key", "[Targets]\nOther=1\n", std::nullopt, ""},
        {"empty", "[Targets]\nMonthlyShares=\n", std::nullopt, ""},
        {"whole numbers", "[Targets]\nMonthlyShares=6,6,8,8,9,9,9,9,9,9,9,9\n",
         shares({"6", "6", "8", "8", "9", "9", "9", "9", "9", "9", "9", "9"}), ""},
        {"decimals and blanks", "[targets]\nmonthlyshares = 8.5, 8.5 ,8,8,8,8,8,8,8,8,8,11.00\n",
         shares({"8.5", "8.5", "8", "8", "8", "8", "8", "8", "8", "8", "8", "11"}), ""},
        {"a month of nothing", "[Targets]\nMonthlyShares=0,10,10,10,10,10,10,10,10,10,5,5\n",
         shares({"0", "10", "10", "10", "10", "10", "10", "10", "10", "10", "5", "5"}), ""},
        {"eleven", "[Targets]\nMonthlyShares=10,10,10,10,10,10,10,10,10,5,5\n", std::nullopt, "to 11 numbers, not 12"},
        {"thirteen", "[Targets]\nMonthlyShares=8,8,8,8,8,8,8,8,8,8,8,8,4\n", std::nullopt, "to 13 numbers, not 12"},
        {"an empty month", "[Targets]\nMonthlyShares=10,,10,10,10,10,10,10,10,10,5,5\n", std::nullopt,
         "to \"\" for month 2, which is no number"},
        {"a per cent sign", "[Targets]\nMonthlyShares=8.5 %,8,8,8,8,8,8,8,8,8,8,11.5\n", std::nullopt,
         "to \"8.5 %\" for month 1, which is no number"},
        {"an exponent", "[Targets]\nMonthlyShares=1e1,10,10,10,10,10,10,10,10,10,5,5\n", std::nullopt,
         "to \"1e1\" for month 1, which is no number"},
        {"negative", "[Targets]\nMonthlyShares=10,10,10,10,10,10,10,10,10,10,30,-10\n", std::nullopt,
         "a negative share, -10, for month 12"},
        {"short of 100", "[Targets]\nMonthlyShares=6,6,8,8,9,9,9,9,9,9,9,7.5\n", std::nullopt,
         "MonthlyShares adds up to 98.5, not 100"},
        {"thirds in hundredths", "[Targets]\nMonthlyShares=8.34,8.33,8.33,8.34,8.33,8.33,8.34,8.33,8.33,8.34,8.33,8.33\n",
         shares({"8.34", "8.33", "8.33", "8.34", "8.33", "8.33", "8.34", "8.33", "8.33", "8.34", "8.33", "8.33"}), ""},
        {"over 100 by a hair", "[Targets]\nMonthlyShares=8.34,8.34,8.34,8.34,8.34,8.33,8.33,8.33,8.33,8.33,8.33,8.33\n",
         std::nullopt, "MonthlyShares adds up to 100.01, not 100"},
    };
    // The sums are exact. Four times 8.34 and eight times 8.33 make 33.36 + 66.64 = 100 and pass;
    // five and seven make 41.70 + 58.31 = 100.01 and are refused. With binary fractions the first
    // could miss 100 through rounding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write(path, deployment + c.section);
        const settings::TargetSettingsReading read = settings::readTargetSettings(path);
        EXPECT_EQ(read.targets.monthlyShares.has_value(), c.expected.has_value());
        if (read.targets.monthlyShares && c.expected) {
            // compare() goes by value and not by the digits written, so 11.00 in the file matches
            // an expected 11.
            for (size_t m = 0; m < 12; ++m)
                EXPECT_EQ(read.targets.monthlyShares->at(m).compare(c.expected->at(m)), 0) << "month " << m + 1;
        }
        if (*c.problem == '\0') {
            EXPECT_TRUE(read.problem.isEmpty()) << read.problem.toStdString();
        } else {
            EXPECT_TRUE(read.problem.contains(QString::fromUtf8(c.problem))) << read.problem.toStdString();
            // Besides the reason, a refusal must name the section and the file, with the path in
            // the form the platform shows it.
            EXPECT_TRUE(read.problem.contains(QStringLiteral("[Targets]"))) << read.problem.toStdString();
            EXPECT_TRUE(read.problem.contains(QDir::toNativeSeparators(path))) << read.problem.toStdString();
        }
    }
}
