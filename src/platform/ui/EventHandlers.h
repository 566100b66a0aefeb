// platform/ui/EventHandlers.h — the interfaces through which components take pointer events.
#pragma once
#include "platform/ui/PointerEventData.h"

namespace ui {

// A component implements the ones it needs (a card: begin drag, drag, end drag; a slot: drop). An
// event goes to the nearest node, from the target up through its parents, with an active and
// enabled component that implements its interface, and to every such component on that node.
// Drag, drop and end go by the rules in EventSystem.h.

class IPointerDownHandler {
public:
    virtual void OnPointerDown(PointerEventData& eventData) = 0;

protected:
    ~IPointerDownHandler() = default;
};

class IPointerUpHandler {
public:
    virtual void OnPointerUp(PointerEventData& eventData) = 0;

protected:
    ~IPointerUpHandler() = default;
};

class IPointerClickHandler {
public:
    virtual void OnPointerClick(PointerEventData& eventData) = 0;

protected:
    ~IPointerClickHandler() = default;
};

class IBeginDragHandler {
public:
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;

protected:
    ~IBeginDragHandler() = default;
};

class IDragHandler {
public:
    virtual void OnDrag(PointerEventData& eventData) = 0;

protected:
    ~IDragHandler() = default;
};

class IDropHandler {
public:
    virtual void OnDrop(PointerEventData& eventData) = 0;

protected:
    ~IDropHandler() = default;
};

class IEndDragHandler {
public:
    virtual void OnEndDrag(PointerEventData& eventData) = 0;

protected:
    ~IEndDragHandler() = default;
};

}  // namespace ui
