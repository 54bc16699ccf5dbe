/*
 * Implements assignment between classes that cannot be assigned, and the ownership and mutual free
 * notification of components. Assign hands off to the source's AssignTo, whose default asks the
 * destination to raise an error naming both classes.
 */
#include "platform/Classes.h"

#include <algorithm>

#include "platform/SysUtils.h"

namespace quirn {

void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& dest) const { dest.AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    // A null source is reported as "nil".
    const std::string from = source ? source->ClassName() : "nil";
    throw EConvertError(from + " を " + ClassName() + " に代入できません");
}

TComponent::TComponent(TComponent* owner) : FOwner(owner) {}

TComponent::~TComponent() {
    Destroying();
    // Owned components go in reverse order of making.
    while (!FComponents.empty()) FComponents.pop_back();
    // The loop walks a copy, so calls back into this component during Notification do not change
    // what it walks; each one is unlinked first so it never points back here.
    auto notifies = FFreeNotifies;
    FFreeNotifies.clear();
    for (TComponent* other : notifies) {
        other->RemoveFreeNotification(this);
        other->Notification(this, TOperation::opRemove);
    }
}

void TComponent::Destroying() { FDestroying = true; }

void TComponent::Adopt(std::unique_ptr<TComponent> component) { FComponents.push_back(std::move(component)); }

void TComponent::FreeNotification(TComponent* component) {
    // Links both components both ways, without duplicates, so whichever is freed first notifies
    // the other; null and self are ignored.
    if (!component || component == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
        component->FFreeNotifies.end())
        component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) { std::erase(FFreeNotifies, component); }

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace quirn
