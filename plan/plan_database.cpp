#include "plan/plan_database.h"

#include <utility>

CPlanDatabase::CPlanDatabase() { m_tvPlanSelection.fill(-1); }

BOOL CPlanDatabase::ScanDatabase(int& tvPlans, int& manualPlans, int& satellites) { return TRUE; }

namespace {

PlanDatabaseMaker& WorkbookMaker() {
    static PlanDatabaseMaker maker;
    return maker;
}

}  // namespace

PlanDatabaseMaker RegisterWorkbookPlanDatabase(PlanDatabaseMaker maker) {
    return std::exchange(WorkbookMaker(), std::move(maker));
}

std::unique_ptr<CPlanDatabase> NewWorkbookPlanDatabase() {
    return WorkbookMaker() ? WorkbookMaker()() : nullptr;
}
