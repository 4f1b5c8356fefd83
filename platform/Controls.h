// The controls of dialog templates: one widget class for each kind, each
// answering the window's questions itself (Control, in Wnd.h).
//
// Implemented features:
// [X] static text (left or centred, top or centred vertically), painted
//     from cached character cells (StaticText.h)
// [X] white rectangle with client-edge, sunken and border frames, whose
//     client pixels window contexts draw on
// [X] icon (the template's icon, at its own 32 x 32 size)
// [X] multi-line edit: EN_UPDATE and EN_CHANGE, EM_GETLINE, EM_SETSEL
//     (select-all only), whole text selected when reached by Tab, a caret
//     that rests after 10 s without input
// [X] push-like check box and push button: BN_CLICKED, BM_GETCHECK and
//     BM_SETCHECK, the parent's WM_CTLCOLOR asked before painting
// [ ] other control classes and styles (list boxes, combo boxes, scroll bars,
//     radio buttons, ...): the templates hold none
#pragma once

#include <QFont>
#include <QRect>

#include "platform/Resources.h"
#include "platform/WinTypes.h"

class CWnd;
class QWidget;

namespace controls {

// Pixel widths of a framed static's frame on each side (client edge, sunken
// edge, border): its client area lies inside.
int FrameWidth(DWORD style, DWORD exStyle);

// Makes the control of a template item at its place (in pixels) in parent,
// and attaches it to wnd.
QWidget* Create(const res::DialogItem& item, const QRect& place, QWidget* parent, CWnd* wnd, const QFont& font);

// How long an edit's caret keeps blinking without input before it rests,
// shown and steady (10 s; edits created afterwards take a new value).
void SetCaretRestAfter(int ms);

}  // namespace controls
