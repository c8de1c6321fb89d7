/*
 * Finds the handler for a command, an update request or a notification by searching an object's
 * table and then those of its base classes, and either calls it or reports that it exists. CCmdUI
 * carries an update request along that path and collects the answer. Its DoUpdate looks for an
 * update handler first, then may probe for a command handler to choose between enabled and
 * disabled.
 */
#include "platform/ui/cmd_target.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_CMDMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_CMDENTRY entries[] = {
        {AfxCmdKind::kEnd, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    static const AFX_CMDMAP map = {nullptr, entries};
    return &map;
}

const AFX_CMDMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

namespace {

// Both ends of the id range are included. Reflected entries are stored with id 0, so they skip the
// range test and match on the code alone, and only when reflect is set.
bool Matches(const AFX_CMDENTRY& e, UINT id, int code, BOOL reflect) {
    if (id < e.id || id > e.lastId) {
        if (e.kind != AfxCmdKind::kNotifyReflect) return false;
    }
    switch (e.kind) {
        case AfxCmdKind::kCommand:
        case AfxCmdKind::kCommandRange:
            return !reflect && code == e.code;
        case AfxCmdKind::kUpdate:
        case AfxCmdKind::kUpdateRange:
            return !reflect && code == CN_UPDATE_COMMAND_UI;
        case AfxCmdKind::kNotify:
            return !reflect && code == e.code;
        case AfxCmdKind::kNotifyReflect:
            return reflect && code == e.code;
        case AfxCmdKind::kEnd:
            return false;
    }
    return false;
}

}  // namespace

BOOL CCmdTarget::DispatchCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo,
                                BOOL reflect) {
    for (const AFX_CMDMAP* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const AFX_CMDENTRY* e = map->entries; e->kind != AfxCmdKind::kEnd; ++e) {
            if (!Matches(*e, nID, nCode, reflect)) continue;
            // A probe ends here, before a handler runs or pExtra is read.
            if (pHandlerInfo) {
                pHandlerInfo->pTarget = this;
                return TRUE;
            }
            switch (e->kind) {
                case AfxCmdKind::kCommand:
                    e->command(this);
                    return TRUE;
                case AfxCmdKind::kCommandRange:
                    e->commandRange(this, nID);
                    return TRUE;
                case AfxCmdKind::kUpdate:
                case AfxCmdKind::kUpdateRange: {
                    auto* ui = static_cast<CCmdUI*>(pExtra);
                    if (!ui) return FALSE;
                    // Cleared before the call, so only a handler that sets it lets the route go
                    // on. The FALSE returned then also ends the search of this object's remaining
                    // tables.
                    ui->m_bContinueRouting = FALSE;
                    if (e->kind == AfxCmdKind::kUpdate) e->update(this, ui);
                    else e->updateRange(this, ui, nID);
                    return !ui->m_bContinueRouting;
                }
                case AfxCmdKind::kNotify:
                case AfxCmdKind::kNotifyReflect: {
                    LRESULT dummy = 0;
                    e->notify(this, static_cast<NMHDR*>(pExtra), m_pNotifyResult ? m_pNotifyResult : &dummy);
                    return TRUE;
                }
                case AfxCmdKind::kEnd:
                    break;
            }
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return DispatchCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CCmdUI::Enable(BOOL on) {
    m_bEnableChanged = TRUE;
    m_bEnabled = on ? TRUE : FALSE;
}

void CCmdUI::SetCheck(int check) {
    m_bCheckChanged = TRUE;
    m_nCheck = check;
}

void CCmdUI::SetText(const char* text) {
    m_bTextChanged = TRUE;
    m_strText = text;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (!target) return FALSE;
    if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr)) return TRUE;
    // An update handler that called Enable and still let the route go on keeps its choice.
    if (disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        // Passing info makes this a probe, so the command does not run. CN_COMMAND and BN_CLICKED
        // are both 0, so an ON_BN_CLICKED entry for the id also enables the item.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return FALSE;
}
