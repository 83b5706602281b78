#include "updCommon.h"

#include "ProgramFile.h"
#include "RegularFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include <sys/prctl.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------------------------
namespace {

// Writes one conversion with QString::asprintf, handing it the argument in the C type that the
// conversion letter reads. `spec` is the conversion without its letter ("%-04.2").
struct WriteConversion {
    const QByteArray& spec;
    char letter;

    QString write(char cLetter, auto value) const {
        return QString::asprintf((spec + cLetter).constData(), value);
    }
    QString operator()(int v) const {
        if (letter == 'x' || letter == 'X')
            return write('X', static_cast<unsigned>(v));
        if (letter == 'u')
            return write('u', static_cast<unsigned>(v));
        return write('d', v);
    }
    QString operator()(unsigned v) const {
        return write(letter == 'x' || letter == 'X' ? 'X' : 'u', v);
    }
    QString operator()(const char* v) const { return write('s', v); }
    QString operator()(const QString& v) const { return write('s', v.toUtf8().constData()); }
};

bool isFlag(QChar c) {
    return QStringView(u"-+ #0").contains(c);
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString FormatList(const QString& fmt, std::initializer_list<FmtArg> args) {
    QString out;
    out.reserve(fmt.size());
    auto arg = args.begin();
    const qsizetype n = fmt.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype percent = fmt.indexOf(QLatin1Char('%'), i);
        if (percent < 0) {
            out += QStringView(fmt).mid(i);
            break;
        }
        out += QStringView(fmt).mid(i, percent - i);
        qsizetype j = percent + 1;
        if (j < n && fmt[j] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j + 1;
            continue;
        }
        while (j < n && isFlag(fmt[j]))
            ++j;
        while (j < n && isDigit(fmt[j]))
            ++j;
        if (j < n && fmt[j] == QLatin1Char('.')) {
            ++j;
            while (j < n && isDigit(fmt[j]))
                ++j;
        }
        const char letter = j < n ? fmt[j].toLatin1() : '\0';
        const qsizetype end = std::min(j + 1, n);
        if (letter == '\0' || !std::strchr("diuxXs", letter) || arg == args.end()) {
            out += QStringView(fmt).mid(percent, end - percent); // left as it is
        } else {
            const QByteArray spec = QStringView(fmt).mid(percent, j - percent).toLatin1();
            out += std::visit(WriteConversion{spec, letter}, arg->Value());
            ++arg;
        }
        i = end;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Exceptions and the error table
// ---------------------------------------------------------------------------------------------
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

// clang-format off
const TCtrlErrorInfo CtrlErrors[CtrlErrorCount] = {
    {0x00, 100},
    {0x01, 101},
    {0x02, 102},
    {0x03, 103},
    {0x04, 104},
    {0x05, 105},
    {0x06, 106},
    {0x07, 107},
    {0x08, 108},
    {0x09, 109},
    {0x0A, 110},
    {0x0B, 111},
    {0x0C, 112},
    {0x0D, 113},
    {0x0E, 114},
    {0x10, 115},
    {0x20, 116},
    {0x21, 117},
    {0x22, 118},
    {0x23, 119},
    {0x30, 120},
    {0x31, 121},
    {0x32, 122},
    {0x33, 123},
    {0x34, 124},
    {0x35, 125},
    {0x36, 126},
    {0x37, 127},
    {0x38, 128},
    {0x39, 129},
    {0x3A, 130},
    {0x3B, 131},
    {0x3C, 132},
    {0x3D, 133},
    {0x3E, 134},
    {0x3F, 135},
    {0x40, 136},
    {0x41, 137},
    {0x42, 138},
    {0x80, 139},
    {0x81, 140},
    {0x82, 141},
    {0x83, 142},
    {0x84, 143},
    {0x85, 144},
    {0x86, 145},
    {0x87, 146},
    {0x88, 147},
    {0x89, 148},
    {0x8A, 149},
    {0x8B, 150},
    {0x8C, 151},
    {0x8D, 152},
    {0x8E, 153},
    {0x8F, 154},
    {0x90, 155},
    {0x91, 156},
    {0x92, 157},
    {0x93, 158},
    {0x94, 159},
    {0x95, 160},
    {0x96, 161},
    {0x97, 162},
    {0x98, 163},
    {0x99, 164},
    {0x9A, 165},
    {0x9B, 166},
    {0x9C, 167},
    {0x9D, 168},
    {0x9E, 169},
    {0x9F, 170},
    {0xA0, 171},
    {0xA1, 172},
    {0xA2, 173},
    {0xA3, 174},
    {0xA4, 175},
    {0xA5, 176},
    {0xA6, 177},
    {0xA7, 178},
    {0xA8, 179},
    {0xA9, 180},
    {0xAA, 181},
    {0xFF, 182},
};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------
TIniFile* IniFile = nullptr;
TMemIniFile* IniFileU = nullptr;
std::mutex* CommonLock = nullptr;

namespace {
QString iniKey(const QString& section, const QString& ident) {
    return section + QLatin1Char('/') + ident;
}

// The file's bytes; null when it cannot be read (missing, or not a regular file).
QByteArray fileBytes(const QString& name) {
    try {
        return readRegularFile(name);
    } catch (const Exception&) {
        return {};
    }
}

// QSettings opens the file itself: it is given a regular file, or none where it may make one. A
// FIFO would block it (or release a writer waiting on it), a device might never end.
bool settingsFileUsable(const QString& name, bool missingToo) {
    const QFileInfo info(name);
    return info.exists() ? info.isFile() : missingToo;
}
} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    if (!settingsFileUsable(FFileName, false))
        return def;
    QSettings s(FFileName, QSettings::IniFormat);
    const QVariant v = s.value(iniKey(section, ident));
    if (!v.isValid())
        return def;
    return ParseIniInteger(v.toString()).value_or(def);
}

std::optional<int> ParseIniInteger(const QString& value) {
    // Decimal, leading zeros included; hexadecimal only with "0x" or "$" in front.
    QString text = value.trimmed();
    int base = 10;
    if (text.size() > 2 && text.startsWith(QLatin1Char('0')) &&
        (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        text = text.mid(2);
        base = 16;
    } else if (text.startsWith(QLatin1Char('$'))) {
        text = text.mid(1);
        base = 16;
    }
    bool ok = false;
    const int n = text.toInt(&ok, base);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    if (!settingsFileUsable(FFileName, true))
        throw Exception(FmtLoadStr(sSettingsWriteFailed, FFileName.toUtf8().constData()));
    const QByteArray before = fileBytes(FFileName);
    QSettings s(FFileName, QSettings::IniFormat);
    s.setValue(iniKey(section, ident), value);
    s.sync();
    // A format error names lines of the file as it was read, which the write leaves out; it
    // also hides whether the write failed after it. The write went through when the file changed.
    const bool written = s.status() == QSettings::NoError ||
                         (s.status() == QSettings::FormatError && fileBytes(FFileName) != before);
    if (!written)
        throw Exception(FmtLoadStr(sSettingsWriteFailed, FFileName.toUtf8().constData()));
}

TMemIniFile::TMemIniFile(QString fileName) : FFileName(std::move(fileName)) {
    const QByteArray bytes = fileBytes(FFileName);
    auto decode = QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    FText = decode(bytes);
}

void InitUpdCommon() {
    const QString programFile = ProgramFileName();
    IniFile = new TIniFile(programFile + QStringLiteral(".ini"));
    IniFileU = new TMemIniFile(programFile + QStringLiteral(".iniu"));
    CommonLock = new std::mutex;
}

void FinalizeUpdCommon() {
    TIniFile* ini = IniFile;
    IniFile = nullptr;
    delete ini;
    TMemIniFile* iniu = IniFileU;
    IniFileU = nullptr;
    delete iniu;
    delete CommonLock;
    CommonLock = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Real time: the pause and the time scale
// ---------------------------------------------------------------------------------------------
namespace {
std::atomic<double> GTimeScale{1.0};
}

namespace {

long long monotonicNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

void Pause(int ms) {
    const double scaled = ms * GTimeScale.load();
    if (scaled <= 0)
        return;
    // The pauses give the controllers time, so they are minimums: the sleep runs to an absolute
    // deadline and never ends before it. This thread's timers take no slack (50 us unless set),
    // so that a pause ends late only by the time the system takes to wake the thread.
    static thread_local const bool exactTimers = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    (void)exactTimers;
    const long long target = monotonicNs() + static_cast<long long>(std::ceil(scaled * 1e6));
    const timespec at{static_cast<time_t>(target / 1000000000LL),
                      static_cast<long>(target % 1000000000LL)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void setTimeScale(double factor) {
    GTimeScale = factor < 0 ? 0 : factor;
}

double timeScale() {
    return GTimeScale.load();
}

int scaledMs(int ms) {
    return static_cast<int>(std::lround(ms * GTimeScale.load()));
}

int msUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}
