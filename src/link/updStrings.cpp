// The program's string table: every message text that the program sets itself, by number.
// Texts are kept letter for letter, trailing blanks included.
#include "updCommon.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the string table: a message number and its text. The table is a constant array of
// these rows, searched by number, so a row's position must follow the order of its number for the
// lookups below to find it.
struct TStrEntry {
    // The number callers pass to HasStr and LoadStr. Each number may occur only once, and the rows
    // must stand in ascending order of it; StringTableSorted checks both rules.
    int Id;
    // Points at a null-terminated UTF-16 literal with static storage, so the pointer stays valid
    // for the whole run. Some texts carry printf-style markers such as %d, %s or %.2x; LoadStr
    // returns them as they are, unfilled.
    const char16_t* Text;
};

// Sorted by number.
const TStrEntry StringTable[] = {
    // Controller link.
    {sCtrlRespondTimedOut, u"Controller respond timed out "},
    {sUnexpectedCmdFamily, u"Unexpected command family in controller response. Expected %d, received %d."},
    {sUnexpectedCmdType, u"Unexpected command type in controller response. Expected %d, received %d."},
    {sCtrlResponseCode, u"Controller response: code "},
    {sUnknownErrorCode, u"Unknown error. Code 0x%.2x"},
    {sCtrlTypeOutOfGroups, u"Controller type %d is not supported by this command"},
    {sPasswordTooLong, u"The password is longer than 25 characters"},
    {sSettingsWriteFailed, u"The settings file \"%s\" could not be written"},

    // Controller error texts, in the order of CtrlErrors.
    {100, u"No errors"},
    {101, u"Wrong command family"},
    {102, u"Wrong command type"},
    {103, u"Wrong command parameter"},
    {104, u"Wrong resource type"},
    {105, u"Wrong resource number"},
    {106, u"Writing overflow"},
    {107, u"Polling error I2C"},
    {108, u"Error I2C - no response to address transfer"},
    {109, u"Error I2C - no response to data transfer"},
    {110, u"Clock reading error"},
    {111, u"DATAFLASH write error"},
    {112, u"DATAFLASH CRC error"},
    {113, u"DATAFLASH busy error"},
    {114, u"Controller failure"},
    {115, u"Rejection of verif./ident. Device registration"},
    {116, u"Address transfer error"},
    {117, u"Data transfer error"},
    {118, u"Data receiving error"},
    {119, u"Line fault"},
    {120, u"Control error - Missing configuration data"},
    {121, u"Unblock error, card code data processing"},
    {122, u"Error - undefined state of the passage sensor"},
    {123, u"Error - attempt to set to \"Alarmed\" mode"},
    {124, u"Invalid command"},
    {125, u"Control error - resource type mismatch"},
    {126, u"Configuration error - group (zone) is in Alarmed mode (FireAlarm mode)"},
    {127, u"Configuration error - resource is in Alarmed mode (FireAlarm mode)"},
    {128, u"Control error - resource is in Alarmed mode"},
    {129, u"Control error - resource is switching to Alarmed mode"},
    {130, u"Control error - formatting"},
    {131, u"Error - missing configuration data"},
    {132, u"Alarm output control error - output short circuit"},
    {133, u"Control error - device is not set to standby mode"},
    {134, u"Configuration error MD936"},
    {135, u"Clock battery error"},
    {136, u"Clock error"},
    {137, u"Control/configuration error - device is in test mode"},
    {138, u"Control/configuration error - device is in AL test mode"},
    {139, u"invalid password"},
    {140, u"Hardware error"},
    {141, u"Error: OD direction"},
    {142, u"Error: OD state differs from \"Disarmed\", \"Armed\" modes"},
    {143, u"Error: alarm factor detected"},
    {144, u"Error: zero time of unblocking"},
    {145, u"Error: forbidden command "},
    {146, u"Error: command doesnot exist  "},
    {147, u"Error: unrecognized action with OD"},
    {148, u"Error: wrong ACM in the command"},
    {149, u"Error: RC verification parameter is switched on"},
    {150, u"Error: verification from EVD is switched on"},
    {151, u"Error: verification is consequently set to EVD —> RC "},
    {152, u"Error: one verification device is already specified"},
    {153, u"Error: indication device is already specified"},
    {154, u"Error: change of the mode in Armed ACM is forbidden"},
    {155, u"Attempt to delete the empty list of cards"},
    {156, u"Attempt to edit the list while its sorting"},
    {157, u"Attempt to overflow while flashing the fiirmware"},
    {158, u"hardware error - PHY"},
    {159, u"hardware error - MRAM"},
    {160, u"License error"},
    {161, u"Firmware upgrade error"},
    {162, u"Error - Software is not loaded"},
    {163, u"Error: SZ is not initialized"},
    {164, u"hardware error -- EEPROM"},
    {165, u"Attempt to overflow while loading font"},
    {166, u"Error -  OD number"},
    {167, u"Error -  Missing configuration data \"PAD\""},
    {168, u"Error -  changes are not allowed"},
    {169, u"Error -  input type"},
    {170, u"Error -  output type"},
    {171, u"Error -  number of operating program"},
    {172, u"Error -  Missing configuration data of OD"},
    {173, u"Error -  Missing configuration data of OD algorithm"},
    {174, u"Error -  Missing configuration data of OD input"},
    {175, u"Error -  Missing configuration data of OD output"},
    {176, u"Error -  Missing configuration data of reader"},
    {177, u"Error -  reader number"},
    {178, u"Error -  alarm input reset parameters are not specified"},
    {179, u"Error -  wrong parameters of cross-indexes"},
    {180, u"Error -  maximum value of cross-indexes is exceeded"},
    {181, u"Error -  while writing configuration of the reader   "},
    {182, u"Unexpected error occurred"},

    // Model names, bound into CtrlModels and UpdCtrlModels at unit start.
    {200, u"Lock controller Ravex-MD36"},
    {201, u"Lock controller Ravex-MD39"},
    {202, u"Ravex-MD32 (10000 cards)"},
    {203, u"Lock controller Ravex-MD32"},
    {204, u"Ravex-MH36 (10000 cards)"},
    {205, u"Turnstile controller Ravex-MH36"},
    {206, u"Ravex-BH39.1 (10000 cards)"},
    {207, u"IP-Vorta Ravex-BH39.1"},
    {208, u"Ravex-BG38 (10000 cards)"},
    {209, u"Built in turnstile controller Ravex-BG38"},
    {210, u"Fire alarm panel Ravex-ZX39"},
    {211, u"Alarm loop driver Ravex-ZX36"},
    {212, u"Controller Ravex-ZN36"},
    {213, u"Controller Ravex-MW36"},
    {214, u"Lock controller Ravex-MD38"},
    {215, u"Registration controller Ravex-MG36"},
    {216, u"MH/D37, Turnstile controller with IC"},
    {217, u"MH/D37, Turnstile controller with IC connected via RS-485"},
    {218, u"MH/D37, Two-sided lock controller"},
    {219, u"MH/D37, Two-sided lock controller connected via RS-485"},
    {220, u"MH/D37, Two one-sided locks controller connected via RS-485"},
    {221, u"MH/D37, IP-Vorta BH39.3"},
    {222, u"MH/D37, IP-Vorta BH39.3 connected via RS-485"},
    {223, u"MH/D37, IP-Vorta BG38"},
    {224, u"MH/D37, IP-Vorta BG38 connected via RS-485"},
    {225, u"MH/D37, IP-Vorta BHM36.3"},
    {226, u"MH/D37, IP-Vorta BHM36.3 connected via RS-485"},
    {227, u"MH/D37, KOY controller"},
    {228, u"MH/D37, KOY controller connected via RS-485"},
    {229, u"YJF monitor Ravex-MQ36"},
    {230, u"MH/D37, IP-Vorta BH38.3E"},
    {231, u"MH/D37, IP-Vorta BH38.3E connected via RS-485"},
    {232, u"MH/D37, IP-Vorta BHM36.3E"},
    {233, u"MH/D37, IP-Vorta BHM36.3E connected via RS-485"},
    {234, u"Lock controller Ravex-MD38.1"},
    {235, u"MH/D37.1, Turnstile controller with IC"},
    {236, u"MH/D37.1, Turnstile controller with IC connected via RS-485"},
    {237, u"MH/D37.1, Two-sided lock controller"},
    {238, u"MH/D37.1, Two-sided lock controller connected via RS-485"},
    {239, u"MH/D37.1, Two one-sided locks controller connected via RS-485"},
    {240, u"MH/D37.1, IP-Vorta BH39.3"},
    {241, u"MH/D37.1, IP-Vorta BH39.3 connected via RS-485"},
    {242, u"MH/D37.1, IP-Vorta BG38"},
    {243, u"MH/D37.1, IP-Vorta BG38 connected via RS-485"},
    {244, u"MH/D37.1, IP-Vorta BHM36.3"},
    {245, u"MH/D37.1, IP-Vorta BHM36.3 connected via RS-485"},
    {246, u"MH/D37.1, KOY controller"},
    {247, u"MH/D37.1, KOY controller connected via RS-485"},
    {248, u"MH/D37.1, IP-Vorta BH38.3E"},
    {249, u"MH/D37.1, IP-Vorta BH38.3E connected via RS-485"},
    {250, u"MH/D37.1, IP-Vorta BHM36.3E"},
    {251, u"MH/D37.1, IP-Vorta BHM36.3E connected via RS-485"},
    {252, u"Lock controller Ravex-MD38.2"},
    {253, u"Registration controller Ravex-MG36.2"},
    {254, u"YJF monitor Ravex-MQ36.2"},
    {255, u"MH/D37.2, Turnstile controller, RS-485"},
    {256, u"MH/D37.2, Turnstile and one-sided door controller, RS-485"},
    {257, u"MH/D37.2, Turnstile and two one-sided doors controller, RS-485"},
    {258, u"MH/D37.2, Turnstile and two-sided door controller , RS-485"},
    {259, u"MH/D37.2 IP-Vorta BG38, RS-485"},
    {260, u"MH/D37.2, boom barrier controller, RS-485"},
    {261, u"MH/D37.2, boom barrier and one-sided door controller, RS-485"},
    {262, u"MH/D37.2, boom barrier and two one-sided doors controller, RS-485"},
    {263, u"MH/D37.2, boom barrier and two-sided door controller, RS-485"},
    {264, u"MH/D37.2, one-sided door controller, RS-485"},
    {265, u"MH/D37.2, two one-sided doors controller, RS-485"},
    {266, u"MH/D37.2, three one-sided doors controller, RS-485"},
    {267, u"MH/D37.2, four one-sided doors controller, RS-485"},
    {268, u"MH/D37.2, two-sided door controller, RS-485"},
    {269, u"MH/D37.2, two-sided and one-sided doors controller, RS-485"},
    {270, u"MH/D37.2, two-sided and two one-sided doors controller, RS-485"},
    {271, u"MH/D37.2, two two-sided doors controller, RS-485"},
    {272, u"MH32.2, IP-Vorta ВН39.x/ВН38.x RS-485"},
    {273, u"MH32.2, IP-Vorta MH32.2 BHM36.x with card capture reader, RS-485"},
    {274, u"MH32.2, IP-Vorta MH32.2 ВН3х.E with Anti-Panic, RS-485"},
    {275, u"MH32.2, IP-Vorta ВНМ3х.E with card capture reader, RS-485"},
    {276, u"Controllers Ravex-MG36.2 and Ravex-MQ36.2"},
    {277, u"Controllers Ravex-MH/D37.2 and Ravex-MH32.2"},
    {278, u"Lock controller Ravex-MD32 (10000 cards)"},
    {279, u"Ravex-MD32 (50000 cards)"},
    {280, u"Lock controller Ravex-MD32 (50000 cards)"},
    {281, u"Turnstile controller Ravex-MH36 (10000 cards)"},
    {282, u"Ravex-MH36 (50000 cards)"},
    {283, u"Turnstile controller Ravex-MH36 (50000 cards)"},
    {284, u"IP-Vorta Ravex-BH39.1 (10000 cards)"},
    {285, u"Ravex-BH39.1 (50000 cards)"},
    {286, u"IP-Vorta Ravex-BH39.1 (50000 cards)"},
    {287, u"Built in turnstile controller Ravex-BG38 (10000 cards)"},
    {288, u"Ravex-BG38 (50000 cards)"},
    {289, u"Built in Turnstile controller Ravex-BG38 (50000 cards)"},

    // Find controllers window.
    {sFireWallHint, u"Allow to execute this program in your FireWall if the controller is not found!"},
    {sWrongResponseLength, u"Wrong length of the response"},
    {sNoAnswerFromIP, u"No answer from controller with IP-address %s "},
    {sInformation, u"Information"},
    {sCtrlAlreadyInList, u"Controller is already in the list."},
    {sSearchingCtrls, u"Searching for controllers in the network..."},
    {sControllers, u"Controllers"},
    {sCtrlsNotFound, u"Controllers are not found"},
    {sSelectCtrls, u"Select controllers"},
    {sSearchingCtrl, u"Searching for controller ..."},
    {sError, u"Error"},
};

// Finds the row for a number by binary search, which is why the table must be sorted by Id;
// returns nullptr when no row holds that number.
const TStrEntry* findEntry(int id) {
    // One past the last row: the upper bound of the search, and what lower_bound returns when
    // every Id is smaller than the number asked for.
    const auto* end = std::end(StringTable);
    // lower_bound returns the first row whose Id is not less than the number asked for. The lambda
    // compares a row with a bare int, so no key row has to be built. For 150 it stops on the row
    // {150, ...}; for a number that no row holds, it stops on the next larger row or at end.
    const auto* it = std::lower_bound(std::begin(StringTable), end, id,
                                      [](const TStrEntry& e, int v) { return e.Id < v; });
    // lower_bound only tells where the number would go, so the Id is compared again: a stop at end
    // or on a larger number means the number is absent and gives nullptr.
    return (it != end && it->Id == id) ? it : nullptr;
}

} // namespace

// Tells whether a number has a text at all. It answers the same question as checking LoadStr's
// result for a null QString, without building a string.
bool HasStr(int id) {
    return findEntry(id) != nullptr;
}

// Returns a copy of the text for a number, or a null QString when no row holds it, so a missing
// number never fails; it only yields an empty result.
QString LoadStr(int id) {
    const TStrEntry* e = findEntry(id);
    // QString::fromUtf16 reads up to the literal's terminating zero, so the copy keeps every
    // character, including trailing blanks such as the one that ends the controller-timeout text.
    return e ? QString::fromUtf16(e->Text) : QString();
}

// Checks the rule findEntry depends on: rows in ascending order of number, with no number twice. A
// false result means lookups can miss rows that are present. Lookups do not run this check
// themselves.
bool StringTableSorted() {
    // is_sorted with a strict less-than accepts equal neighbours, so on its own it would pass a
    // table that has one number twice; the second test catches that. For Ids 100, 101, 101, 102,
    // is_sorted is true and adjacent_find stops at the first 101, so the result is false.
    return std::is_sorted(std::begin(StringTable), std::end(StringTable),
                          [](const TStrEntry& a, const TStrEntry& b) { return a.Id < b.Id; }) &&
           std::adjacent_find(std::begin(StringTable), std::end(StringTable),
                              [](const TStrEntry& a, const TStrEntry& b) {
                                  // Once the rows are known to be in order, equal numbers can only
                                  // sit side by side, so comparing neighbours finds every repeat.
                                  // The && skips this scan when the table is not sorted.
                                  return a.Id == b.Id;
                              }) == std::end(StringTable);
}
