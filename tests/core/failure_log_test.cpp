// The failure log keeps its bound whatever the lines, never follows a link at its path, is its
// owner's alone from the start, keeps control characters out and loses no line to two writers.

#include "base/FailureLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The log at a path of its own for one test, standard error quiet meanwhile.
class LogAt {
  public:
    explicit LogAt(const QString& path) : savedError_(::dup(STDERR_FILENO)) {
        platform::FailureLog::setPath(path);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    ~LogAt() {
        ::dup2(savedError_, STDERR_FILENO);
        ::close(savedError_);
        platform::FailureLog::setPath(QString());
    }

  private:
    int savedError_;
};

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

TEST(FailureLog, StaysWithinItsBoundWhateverTheLineLengths) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("salesstats.log"));
    {
        LogAt log(path);
        for (int i = 0; i < 400; ++i)
            platform::FailureLog::write(QStringLiteral("job"), QString(10000, u'x') + QString::number(i));
    }
    for (const QString& file : {path, path + QStringLiteral(".1")}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_LE(QFileInfo(file).size(), platform::FailureLog::kMaxBytes);
        const QStringList lines = linesOf(file);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) {
            EXPECT_TRUE(line.endsWith(QStringLiteral(" [... cut at 4000 characters]")));
            EXPECT_LE(line.size(), platform::FailureLog::kMaxLineChars + 40);
        }
    }
}

TEST(FailureLog, IsTheOwnersAloneAndKeepsControlCharactersOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("salesstats.log"));
    const mode_t previous = ::umask(022);
    {
        LogAt log(path);
        platform::FailureLog::write(
            QStringLiteral("settings"),
            QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\x1b[31mred\r\nnext\tend"));
    }
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("settings: a\\x00b\\x1b[31mred | next\\x09end")))
        << lines[0].toStdString();
}

TEST(FailureLog, ASymbolicLinkAtItsPathIsNotFollowed) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString path = dir.filePath(QStringLiteral("salesstats.log"));
    ASSERT_TRUE(QFile::link(target, path));
    {
        LogAt log(path);
        platform::FailureLog::write(QStringLiteral("job"), QStringLiteral("failed"));
    }
    EXPECT_EQ(linesOf(target), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(QFile(target).permissions() & (QFile::ReadOther | QFile::ReadOwner),
              QFile::ReadOther | QFile::ReadOwner);
}

// Two processes writing at once, rotating the file between them many times: every line that is
// left is whole, and each file stays within the bound.
TEST(FailureLog, TwoWritersRotatingAtOnceLeaveWholeLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("salesstats.log"));
    pid_t children[2] = {};
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            LogAt log(path);
            for (int i = 0; i < 1500; ++i)
                platform::FailureLog::write(QStringLiteral("writer %1").arg(w),
                                            QString(1000, QChar(u'a' + w)) + QStringLiteral(" #%1").arg(i));
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    static const QRegularExpression whole(QStringLiteral("^\\S+ writer ([01]): ([ab]){1000} #\\d+$"));
    int lines = 0;
    for (const QString& file : {path, path + QStringLiteral(".1")}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_LE(QFileInfo(file).size(), platform::FailureLog::kMaxBytes);
        for (const QString& line : linesOf(file)) {
            ++lines;
            const QRegularExpressionMatch m = whole.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.left(80).toStdString();
            EXPECT_EQ(m.captured(1).toInt(), m.captured(2).front().unicode() - u'a');
        }
    }
    // Both files full but for the last line's room: nothing was lost between rotations.
    EXPECT_GT(lines, 1000);
}
