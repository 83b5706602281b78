#include "MainRules.h"

#include <QStringList>

MainEnableState MainEnableRules(const MainEnableInput& in) {
    const bool idle = !in.Busy;
    const bool lines = in.LineCount > 0;
    const bool sel = in.HasSelection;
    MainEnableState s;
    s.GetCtrls = idle;
    s.DelCurrent = idle && sel;
    s.DelAll = idle && lines;
    s.WEBData = idle && sel && IsWEBDataCtrlType(in.SelCtrlType);
    s.SendFonts = idle && sel && IsFontCtrlType(in.SelCtrlType) && in.FontFileCount > 0;
    s.FirmwareVersions = idle && lines;
    s.FactoryIPAddress = idle && lines;
    s.BurnFormat = idle && lines;
    return s;
}

GroupBoxState GroupBoxesFor(std::optional<int> ctrlType) {
    GroupBoxState s;
    if (!ctrlType || !ShowsWEBDataGroup(*ctrlType))
        return s;
    const int c = *ctrlType;
    s.WEBData = true;
    s.Fonts = IsFontCtrlType(c);
    if (c == 17 || c == 65) {
        s.FontsCaption = QStringLiteral("Ravex-MG36 controller fonts ");
        s.FontFilter = QStringLiteral("Registration controller fonts|UTFarial*.bin;UTFgazeta*.bin");
    } else if (c == 31 || c == 66) {
        s.FontsCaption = QStringLiteral("Ravex-MQ36 YJF Monitor fonts");
        s.FontFilter = QStringLiteral("YJF Monitor fonts|UTFarial*.bin");
    }
    return s;
}

namespace {

// Platform key codes (evdev + 8) of the main-row digit keys, with the virtual-key code each
// stands for.
int DigitKeyOfScanCode(quint32 scanCode) {
    if (scanCode >= 10 && scanCode <= 18) // 1..9
        return VK_0 + static_cast<int>(scanCode - 9);
    if (scanCode == 19) // 0
        return VK_0;
    return 0;
}

// Platform key codes of the letter keys, named by their letter in the US layout.
int LetterKeyOfScanCode(quint32 scanCode) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const quint32 firstCode[] = {24, 38, 52};
    for (int r = 0; r < 3; ++r) {
        const QLatin1StringView row(rows[r]);
        if (scanCode >= firstCode[r] && scanCode < firstCode[r] + row.size())
            return VK_A + (row.at(scanCode - firstCode[r]).toLatin1() - 'a');
    }
    return 0;
}

} // namespace

int PasswordVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
    if (qtKey == Qt::Key_Backspace)
        return VK_BACK;
    if (qtKey == Qt::Key_Delete)
        return VK_DELETE;
    const bool digit = qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9;
    if (modifiers.testFlag(Qt::KeypadModifier))
        return digit ? VK_NUMPAD0 + (qtKey - Qt::Key_0) : 0;
    // The digit keys of the main row, whatever character the layout and Shift put on them.
    if (const int vk = DigitKeyOfScanCode(scanCode))
        return vk;
    if (digit)
        return VK_0 + (qtKey - Qt::Key_0);
    // A Latin layout names its letter keys by their letters, wherever it puts them; its other
    // keys (punctuation) are no letter keys, even where the US layout has a letter.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return VK_A + (qtKey - Qt::Key_A);
    // A layout of another script (Cyrillic, ...) gives no Latin letter: its letter keys are
    // known by their place.
    if (qtKey > 0x7F && qtKey < Qt::Key_Escape)
        return LetterKeyOfScanCode(scanCode);
    return 0;
}

int HeightForGroupBoxes(int height, int webDataHeight, bool webDataShown, int fontsHeight,
                        bool fontsShown) {
    const int boxes = (webDataShown ? webDataHeight : 0) + (fontsShown ? fontsHeight : 0);
    if ((webDataShown || fontsShown) && boxes > height - 250)
        return boxes + 250;
    return height;
}

QString QtFileDialogFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& m : masks)
            m = m.trimmed();
        out << parts[i] + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}
