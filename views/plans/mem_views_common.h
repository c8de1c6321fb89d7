// What the two memory-plan views (the folder tree and the folder list) share: their command
// numbers, the image list of folders and pages, the test whether a node still belongs to the
// plan, the ".mem2" export, and the few things they ask of the main frame.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CAppState;
class CCmdUI;
class CDocTemplate;
class CImageList;
class CMemoryDoc;
class CMenu;
class CPlan_Memory;
class CProgram;
class CWnd;
struct AFX_CMDHANDLERINFO;

// Commands of the memory menu (128) and its context menu (157).
inline constexpr UINT kCmdGetScreen = 2778;
inline constexpr UINT kCmdExportMem2 = 2787;
inline constexpr UINT kCmdAddFromContext = 2791;
inline constexpr UINT kCmdDeleteRecord = 2792;
inline constexpr UINT kCmdModifyPlan = 2793;
inline constexpr UINT kCmdMemDownLoad = 2802;
inline constexpr UINT kCmdMemUpLoad = 2803;
inline constexpr UINT kCmdMemModify = 2804;
inline constexpr UINT kCmdMemAdd = 2805;
inline constexpr UINT kCmdMemRestore = 2817;
inline constexpr UINT kCmdMemImport = 2818;
inline constexpr UINT kCmdOpenMem = 2824;
inline constexpr UINT kCmdSaveMem = 2825;
inline constexpr UINT kCmdSaveMemAs = 2826;
inline constexpr UINT kCmdCloseMem = 2827;
inline constexpr UINT kCmdMemImportOther = 2828;
inline constexpr UINT kCmdReadMem = 2830;
inline constexpr UINT kCmdWriteMem = 2831;
inline constexpr UINT kCmdUnused2841 = 2841;
inline constexpr UINT kCmdSaveAs2842 = 2842;
inline constexpr UINT kCmdSave2843 = 2843;
inline constexpr UINT kCmdExportToDatabase = 32886;
inline constexpr UINT kCmdImportFromDatabase = 32887;
inline constexpr UINT kCmdLoadKojPlans = 32909;
inline constexpr UINT kMemoryContextMenu = 157;
// The channel-plan template (".chn") and the memory-plan template (".mem").
inline constexpr UINT kProgramTemplate = 132;
inline constexpr UINT kMemoryTemplate = 128;

// UpdateAllViews hint: the plan's folders may have been replaced, the tree rebuilds itself.
inline constexpr LPARAM kHintFoldersChanged = 0x4D46;

// The application's document template with that resource number, or null.
CDocTemplate* FindDocTemplate(UINT resourceId);

// Removes "Load KOJ Plans" from the popups at positions 2 and 3 of a menu bar: the
// "&Instrument" popup is the third, or the fourth while a maximised child adds its own menu.
void RemoveLoadKojPlans(CMenu* menuBar);

// Closed folder, open folder, blank page, page with text (16 x 16, white transparent).
BOOL CreateMemoryImageList(CImageList& list);

// Whether node is root or lies below it. A node pointer that a view or the document keeps is
// used only once this has found it in the plan: readers and saves delete nodes under them.
BOOL IsNodeInPlan(CPlan_Memory* root, const CPlan_Memory* node);
// The document's current directory when it still belongs to the plan, else null.
CPlan_Memory* ValidCurrentDirectory(CMemoryDoc* doc);
CPlan_Memory* ParentOf(CPlan_Memory* node);
// The node as a record, or null.
CProgram* AsRecord(CPlan_Memory* node);

// The plan models whose memory can be exported as ".mem2".
BOOL CanExportMem2(int planModelCode);
// Get Screen: an instrument exists and its model code is not 0, 4 or 6.
BOOL CanGetScreen(const CAppState& app);

// The ".mem2" export of the plan below node (null: only header and footer).
void ExportMem2(CMemoryDoc* doc, CPlan_Memory* node, CWnd* owner);

// "Export to Database": every channel plan of the document's plan into a new workbook, a sheet
// each, through the workbook plan database that the exchange subsystem registers.
void ExportToDatabase(CMemoryDoc* doc, CWnd* owner);

// The plan windows opened from the memory plan keep their changes until they are stored into
// it: each one holding changes asks first, as at Exit. FALSE when the user cancels.
BOOL AskAboutOpenPlanWindows(CMemoryDoc* doc);
// Whether a command routed to a view is one that reads plans out of the memory document
// (DownLoad, the ".mem2" export, Export to Database, Write Mem, Copy, Cut, Paste) and is being
// run, not only looked up or updated. Both views ask AskAboutOpenPlanWindows before such a
// command that they handle, so that none of them takes a plan without its window's changes.
BOOL ReadsMemoryPlan(UINT id, int code, const AFX_CMDHANDLERINFO* info);

// Both views hide the channel-plan properties bar that the main frame shows.
void HideShownPropertiesBar();
// Sends a command to the top-level frame.
void SendToMainFrame(UINT command);

// Write Mem of either pane (mem_write.cpp): asks first when askFirst (the list pane), connects,
// refuses a meter without memory plans or of an incompatible model, writes the plan below
// planNode, tells the outcome and closes a serial link.
void WriteMemToInstrument(CMemoryDoc* doc, CPlan_Memory* planNode, BOOL askFirst);
// Write Mem is enabled while no print output of the meter is being received.
void UpdateWriteMem(CCmdUI* cmdUI);
// DownLoad of either pane (mem_write.cpp): writes a record or a folder and ends in one box (a
// folder that went whole says nothing). TRUE when everything went.
BOOL DownLoadNode(CPlan_Memory* node);
// UpLoad of a record or a folder (a plan or a logger read from the meter): one box when it did not
// come whole. TRUE when everything came.
BOOL UpLoadNode(CPlan_Memory* node);
