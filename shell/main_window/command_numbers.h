#pragma once
// The numbers of the main window's commands and private messages. A menu or toolbar item
// carries its command code (group * 100 + item + 1) in its Tag and sends Tag + kMsgCodedBase
// to its main window; other parts of the program notify the window with $4400 + n.

#include <cstdint>

#include "platform/messages/messages.h"

namespace qv {

// Every message in this range that the main window does not take itself goes to the
// session's active base form.
constexpr std::uint32_t kMsgForwardFirst = 0x4400;
constexpr std::uint32_t kMsgForwardLast = 0x4C34;

// The main window's own messages.
constexpr std::uint32_t kMsgRebuildDatabases = 0x4404;
constexpr std::uint32_t kMsgDatabaseNotice = 0x4405;
constexpr std::uint32_t kMsgRecordStatus = 0x4406;
constexpr std::uint32_t kMsgFindProgress = 0x4407;
constexpr std::uint32_t kMsgFindMode = 0x4408;
constexpr std::uint32_t kMsgDetailMode = 0x4409;
constexpr std::uint32_t kMsgModified = 0x440A;
constexpr std::uint32_t kMsgRefreshMenus = 0x440E;
constexpr std::uint32_t kMsgFindAvailability = 0x4410;
constexpr std::uint32_t kMsgRefreshCaptions = 0x4411;
constexpr std::uint32_t kMsgRetrievalRunning = 0x4412;
constexpr std::uint32_t kMsgSwallowed = 0x4413;
constexpr std::uint32_t kMsgRunMainProc = 0x4417;
constexpr std::uint32_t kMsgShowText = 0x441B;
constexpr std::uint32_t kMsgReloadMenus = 0x441C;
constexpr std::uint32_t kMsgSessionPoll = 0x441D;
constexpr std::uint32_t kMsgMinimizeNotebooks = 0x441E;
constexpr std::uint32_t kMsgRestoreNotebooks = 0x441F;
constexpr std::uint32_t kMsgEmbeddedLogin = 0x4420;
constexpr std::uint32_t kMsgUpdateMenus = 0x4423;
constexpr std::uint32_t kMsgOcfDownload = 0x4426;
constexpr std::uint32_t kMsgOcfRun = 0x4427;
constexpr std::uint32_t kMsgSwitchDatabase = 0x4429;

// Command codes (the items' Tags).
namespace cmd {
constexpr int FileOpen = 1;
constexpr int FileOpenDatabase = 2;
constexpr int FileClose = 3;
constexpr int FileImport = 4;
constexpr int FileSaveQuery = 5;
constexpr int FilePrintSetup = 6;
constexpr int FilePrint = 7;
constexpr int FileExit = 8;
constexpr int EditUndo = 101;  // to EditSelectAll = 106, in the order of TEditCommand
constexpr int EditCut = 102;
constexpr int EditCopy = 103;
constexpr int EditPaste = 104;
constexpr int EditClear = 105;
constexpr int EditSelectAll = 106;
constexpr int EditFind = 107;
constexpr int EditFindNext = 108;
constexpr int EditReplace = 109;
constexpr int EditGoto = 110;
constexpr int ToggleMainSection = 111;
constexpr int ToggleBinderSection = 112;
constexpr int RecordsFind = 201;
constexpr int RecordsStopFinding = 202;
constexpr int RecordsDataEntry = 203;
constexpr int RecordsDelete = 204;
constexpr int RecordsClearFind = 205;
constexpr int RecordsClearAllFind = 206;
constexpr int RecordsSaveData = 207;
constexpr int RecordsRefreshBinder = 208;
constexpr int RecordsRefreshRow = 209;
constexpr int ReportWizard = 401;
constexpr int ReportWriter = 402;
constexpr int ToolsNone1 = 501;
constexpr int ToolsNone2 = 502;
constexpr int ToolsDesignMode = 503;
constexpr int ToolsReloadMenus = 504;
constexpr int ToolsCustomize = 505;
constexpr int ToolsOptions = 506;
constexpr int ToolsNotebook = 507;
constexpr int ToolsStartServer = 508;
constexpr int ToolsShowServer = 509;
constexpr int ToolsChangePassword = 510;
constexpr int ToolsNotebookBrowser = 511;
constexpr int WindowView = 601;
constexpr int WindowNewBinder = 602;
constexpr int WindowNextSection = 603;
constexpr int WindowCascade = 604;
constexpr int WindowTileHorizontally = 605;
constexpr int WindowTileVertically = 606;
constexpr int WindowArrangeIcons = 607;
constexpr int HelpContents = 801;
constexpr int HelpSearch = 802;
constexpr int HelpOnHelp = 803;
constexpr int HelpTipOfTheDay = 804;
constexpr int HelpAbout = 805;
constexpr int HelpOnTheWeb = 806;
constexpr int GotoFirst = 901;
constexpr int GotoLast = 902;
constexpr int GotoNext = 903;
constexpr int GotoPrevious = 904;
constexpr int GotoNewRecord = 905;
}  // namespace cmd

// The message a command item with `tag` sends.
constexpr std::uint32_t CommandMessage(int tag) { return static_cast<std::uint32_t>(tag) + kMsgCodedBase; }
// The command code of a message in the coded range; 0 below it.
constexpr int CommandCodeOf(std::uint32_t msg) {
  return msg > kMsgCodedBase ? static_cast<int>(msg - kMsgCodedBase) : 0;
}
// Whether the main window passes `msg` on to the active base form when it has no handler.
constexpr bool IsForwardedMessage(std::uint32_t msg) { return msg >= kMsgForwardFirst && msg <= kMsgForwardLast; }

}  // namespace qv
