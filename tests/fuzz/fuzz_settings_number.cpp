// Numbers of the settings file: the parse of a value's text, and reading a key from a settings
// file written from the input (as the whole file, or as one value line under the program's
// section).
//
// Input: a mode byte (bit 0: the rest is the whole file; bit 1: write a number beside it), then
// the text.
#include "FuzzInput.h"
#include "testenv.h"
#include "updCommon.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <charconv>

namespace {

using fuzz::check;

const QString Section = QStringLiteral("Brimvale");
const QString Key = QStringLiteral("UDPTimeOut");

// The value of a plain decimal text, by the standard library: empty when it does not fit an int.
std::optional<int> decimalValue(const QString& text) {
    QByteArray digits = text.toLatin1();
    if (digits.startsWith('+'))
        digits.remove(0, 1);
    int v = 0;
    const auto [end, err] = std::from_chars(digits.constData(), digits.constEnd(), v);
    if (err != std::errc() || end != digits.constEnd())
        return std::nullopt;
    return v;
}

void checkParse(const QString& text) {
    const std::optional<int> n = ParseIniInteger(text);
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString trimmed = text.trimmed();
    if (decimal.match(trimmed).hasMatch())
        check(n == decimalValue(trimmed), "decimal value", text);
    if (!n)
        return;
    // Every number reads back from its decimal and hexadecimal texts, blanks around them or not.
    check(ParseIniInteger(QString::number(*n)) == n, "decimal text", text);
    check(ParseIniInteger(QStringLiteral(" \t") + QString::number(*n) + QLatin1Char(' ')) == n,
          "text in blanks", text);
    check(ParseIniInteger(QLatin1Char('$') + QString::number(*n, 16)) == n, "$ text", text);
    if (*n >= 0)
        check(ParseIniInteger(QStringLiteral("0X") + QString::number(*n, 16).toUpper()) == n,
              "0x text", text);
}

QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void checkFile(const QByteArray& contents, const QString& valueText, bool write) {
    // One file for every run, so that the settings library keeps one cached copy of it (a new
    // copy each run would read as a leak); a time stamp of its own each run makes it read the
    // file again.
    static const QString name = testenv::tempDir() + QStringLiteral("/settings.ini");
    static qint64 serial = 0;
    {
        QFile f(name);
        check(f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size() && f.flush() &&
                  f.setFileTime(QDateTime::fromSecsSinceEpoch(946684800 + ++serial),
                                QFileDevice::FileModificationTime),
              "writing the settings file");
    }
    TIniFile ini(name);
    const int a = ini.ReadInteger(Section, Key, 7);
    const int b = ini.ReadInteger(Section, Key, -7);
    check(a == b || (a == 7 && b == -7), "the default stands in for part of a number");
    check(readAll(name) == contents, "reading changed the settings file");
    static const QRegularExpression plain(
        QStringLiteral("\\A[ !$%&'()*+\\-./0-9:<>?A-Z^_`a-z{|}~]*\\z"));
    if (!valueText.isNull() && plain.match(valueText).hasMatch()) {
        // A value line of printable ASCII without a character that the file's syntax gives a
        // meaning (quotes, escapes, lists, comments, sections, typed values) reads as its number.
        const std::optional<int> n = ParseIniInteger(valueText);
        check(n ? a == *n : a == 7 && b == -7, "value line", valueText);
    }
    // A number written beside it reads back, and the first key keeps its value.
    if (!write)
        return;
    const int written = a ^ 0x5A5A;
    ini.WriteInteger(Section, QStringLiteral("NetInterfaceIndex"), written);
    check(ini.ReadInteger(Section, QStringLiteral("NetInterfaceIndex"), 0) == written,
          "written number");
    check(ini.ReadInteger(Section, Key, 7) == a, "a write changed another key");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const bool wholeFile = mode & 1;
    const bool write = mode & 2;
    const std::vector<uint8_t> bytes = in.rest();
    const QByteArray raw = fuzz::rawArray(bytes);
    const QString text = QString::fromUtf8(raw);
    checkParse(text);
    checkParse(QString::fromLatin1(raw));
    if (wholeFile)
        checkFile(raw, QString(), write);
    else
        checkFile("[Brimvale]\n" + Key.toLatin1() + '=' + raw + '\n', text, write);
    return 0;
}
