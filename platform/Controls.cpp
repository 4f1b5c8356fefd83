#include "platform/Controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <optional>

#include "platform/Desktop.h"
#include "platform/Dialog.h"
#include "platform/StaticText.h"
#include "platform/Wnd.h"

namespace {

void Notify(CWnd* wnd, WORD code) {
  if (wnd && wnd->GetParent())
    wnd->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(wnd->GetDlgCtrlID()), code),
                                  reinterpret_cast<LPARAM>(wnd));
}

struct CtlColors {
  bool custom = false;
  QColor face, text;
};

// Asks the parent how to colour a control, as a control does before painting.
CtlColors QueryColors(CWnd* ctl) {
  CtlColors c;
  if (!ctl || !ctl->GetParent()) return c;
  static QImage scratch(1, 1, QImage::Format_RGB32);
  CDC* dc = CDC::FromWindowSurface({&scratch, {}});
  auto brush = reinterpret_cast<HBRUSH>(
      ctl->GetParent()->SendMessage(WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctl)));
  if (brush && brush != DialogBackgroundBrush()) {
    c.custom = true;
    c.face = QColor(raster::ToRgb(brush->color));
    c.text = QColor(raster::ToRgb(dc->GetTextColor()));
  }
  dc->ReleaseWindowSurface();
  delete dc;
  return c;
}

// Draws the edges of a frame, outermost first, and returns the inset.
int DrawEdges(QPainter& p, QRect r, int kind, DWORD style, DWORD exStyle) {
  // One-pixel rectangles rather than stroked lines: a pen's stroke costs
  // far more than a fill, and these frames repaint at every sample.
  auto edge = [&](QColor topLeft, QColor bottomRight) {
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    r.adjust(1, 1, -1, -1);
  };
  const int before = r.left();
  if (exStyle & WS_EX_CLIENTEDGE) {
    edge(QColor(0xA0, 0xA0, 0xA0), Qt::white);
    edge(QColor(0x69, 0x69, 0x69), QColor(0xE3, 0xE3, 0xE3));
  }
  if (kind == static_cast<int>(ControlKind::StaticRect) && (style & SS_SUNKEN)) edge(QColor(0x80, 0x80, 0x80), Qt::white);
  if (style & WS_BORDER) edge(Qt::black, Qt::black);
  return r.left() - before;
}

// A white rectangle: its frame, and client pixels that window contexts draw on.
class SurfaceWidget : public QWidget {
 public:
  SurfaceWidget(QWidget* parent, DWORD style, DWORD exStyle) : QWidget(parent), m_style(style), m_exStyle(exStyle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  QImage* Surface() {
    const QSize client = ClientRect().size().expandedTo(QSize(1, 1));
    if (m_surface.size() != client) {
      m_surface = QImage(client, QImage::Format_RGB32);
      m_surface.fill(Qt::white);
    }
    return &m_surface;
  }

  // Drawing on the client marks only the client for repainting; the frame
  // is drawn again only when something else uncovers it.
  void UpdateClient() { update(ClientRect()); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const QRect client = ClientRect();
    if (!client.contains(e->region().boundingRect()))
      DrawEdges(p, rect(), static_cast<int>(ControlKind::StaticRect), m_style, m_exStyle);
    p.drawImage(client.topLeft(), *Surface());
  }

 private:
  QRect ClientRect() const {
    const int f = controls::FrameWidth(static_cast<int>(ControlKind::StaticRect), m_style, m_exStyle);
    return rect().adjusted(f, f, -f, -f);
  }

  DWORD m_style, m_exStyle;
  QImage m_surface;
};

// The caret blinks while the user works in an edit and rests, shown and
// steady, after a spell without input, as GTK desktops do by default. Each
// blink repaints the edit and sends it to the X server; left blinking, an
// idle monitor would spend as much on its caret as on its readings.
int g_caretRestAfterMs = 10000;

class CaretRest : public QObject {
 public:
  explicit CaretRest(QWidget* edit) : QObject(edit) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(g_caretRestAfterMs);
    connect(&m_idle, &QTimer::timeout, this, &CaretRest::Rest);
    edit->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(edit)) area->viewport()->installEventFilter(this);
  }
  ~CaretRest() override { Wake(); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::FocusIn:
      case QEvent::KeyPress:
      case QEvent::InputMethod:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        Wake();
        m_idle.start();
        break;
      case QEvent::FocusOut:
        Wake();
        m_idle.stop();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Rest() {
    QStyleHints* hints = QGuiApplication::styleHints();
    if (m_savedFlashMs || hints->cursorFlashTime() <= 0) return;
    m_savedFlashMs = hints->cursorFlashTime();
    hints->setCursorFlashTime(0);
  }
  void Wake() {
    if (!m_savedFlashMs) return;
    QGuiApplication::styleHints()->setCursorFlashTime(m_savedFlashMs);
    m_savedFlashMs = 0;
  }

  QTimer m_idle;
  int m_savedFlashMs = 0;
};

class EditWidget : public QPlainTextEdit {
 public:
  EditWidget(QWidget* parent, CWnd* wnd, DWORD exStyle) : QPlainTextEdit(parent), m_wnd(wnd) {
    new CaretRest(this);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameShape((exStyle & WS_EX_CLIENTEDGE) ? QFrame::StyledPanel : QFrame::NoFrame);
    document()->setDocumentMargin(1);
    if (exStyle & WS_EX_RIGHT) {
      QTextOption opt = document()->defaultTextOption();
      opt.setAlignment(Qt::AlignRight);
      document()->setDefaultTextOption(opt);
    }
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      m_text.reset();
      Notify(m_wnd, EN_UPDATE);
      Notify(m_wnd, EN_CHANGE);
    });
  }

  // The text, kept between changes: the dialog reads it at every exchange,
  // and gathering it from the document each time costs more than the rest.
  const QString& Text() {
    if (!m_text) m_text = toPlainText();
    return *m_text;
  }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusInEvent(e);
    // Reached by the dialog's own navigation, an edit selects its whole text.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) selectAll();
  }

 private:
  CWnd* m_wnd;
  std::optional<QString> m_text;
};

class ButtonWidget : public QPushButton {
 public:
  ButtonWidget(QWidget* parent, CWnd* wnd, bool checkable, bool isDefault) : QPushButton(parent), m_wnd(wnd) {
    setCheckable(checkable);
    setAutoDefault(false);
    setDefault(isDefault);
    connect(this, &QPushButton::clicked, this, [this] { Notify(m_wnd, BN_CLICKED); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CtlColors c = QueryColors(m_wnd);
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QColor face = c.custom ? c.face : opt.palette.color(QPalette::Button);
    if (isChecked()) {
      // A pressed push-like check box looks pushed in: sunken, and darker
      // unless its parent chose the face colour.
      opt.state |= QStyle::State_Sunken;
      if (!c.custom) face = face.darker(125);
    }
    opt.palette.setColor(QPalette::Button, face);
    opt.palette.setColor(QPalette::Window, face);
    if (c.custom) opt.palette.setColor(QPalette::ButtonText, c.text);
    p.drawControl(QStyle::CE_PushButton, opt);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Enter belongs to the dialog (OK), not to the focused button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      e->ignore();
      return;
    }
    QPushButton::keyPressEvent(e);
  }

 private:
  CWnd* m_wnd;
};

}  // namespace

namespace controls {

int FrameWidth(int kind, DWORD style, DWORD exStyle) {
  if (kind != static_cast<int>(ControlKind::StaticRect)) return 0;
  return ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((style & SS_SUNKEN) ? 1 : 0) + ((style & WS_BORDER) ? 1 : 0);
}

void InvalidateClient(QWidget* control) {
  if (auto* s = dynamic_cast<SurfaceWidget*>(control))
    s->UpdateClient();
  else if (control)
    control->update();
}

const QString* EditText(QWidget* control) {
  auto* e = dynamic_cast<EditWidget*>(control);
  return e ? &e->Text() : nullptr;
}

QImage* Surface(QWidget* control) {
  auto* s = dynamic_cast<SurfaceWidget*>(control);
  return s ? s->Surface() : nullptr;
}

void SetCaretRestAfter(int ms) { g_caretRestAfterMs = ms; }

QWidget* Create(const res::DialogItem& item, QWidget* parent, CWnd* wnd, const QFont& font) {
  QWidget* w = nullptr;
  ControlKind kind = ControlKind::StaticText;
  const QString text = QString::fromUtf8(item.text ? item.text : "");
  switch (item.cls) {
    case res::ControlClass::Static: {
      const DWORD type = item.style & SS_TYPEMASK;
      if (type == SS_WHITERECT) {
        kind = ControlKind::StaticRect;
        w = new SurfaceWidget(parent, item.style, item.exStyle);
      } else if (type == SS_ICON) {
        kind = ControlKind::StaticIcon;
        auto* label = new QLabel(parent);
        if (const IconData* icon = res::FindIcon(item.iconId)) label->setPixmap(QPixmap::fromImage(icon->large));
        w = label;
      } else {
        auto* label = new StaticTextWidget(text, parent);
        Qt::Alignment a = (type == SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
        a |= (item.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(a);
        label->setTextFormat(Qt::PlainText);
        w = label;
      }
      w->setFocusPolicy(Qt::NoFocus);
      break;
    }
    case res::ControlClass::Edit:
      kind = ControlKind::Edit;
      w = new EditWidget(parent, wnd, item.exStyle);
      static_cast<EditWidget*>(w)->setPlainText(text);
      break;
    case res::ControlClass::Button: {
      const DWORD type = item.style & BS_TYPEMASK;
      const bool check = type == BS_AUTOCHECKBOX;
      kind = check ? ControlKind::CheckButton : ControlKind::PushButton;
      auto* b = new ButtonWidget(parent, wnd, check, type == BS_DEFPUSHBUTTON);
      b->setText(text);
      w = b;
      break;
    }
  }
  if (kind != ControlKind::StaticText && kind != ControlKind::StaticRect && kind != ControlKind::StaticIcon)
    w->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  w->setFont(font);
  wnd->AttachWidget(w, wnd->GetParent(), item.id, kind, item.style, item.exStyle);
  return w;
}

}  // namespace controls

// ---- the dialog's window -----------------------------------------------------

DialogWidget::DialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), m_owner(owner) {}

void DialogWidget::keyPressEvent(QKeyEvent* e) {
  if (m_owner) m_owner->OnKey(e->key(), e->modifiers());
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  e->ignore();  // the title bar's close button is the system command SC_CLOSE
  if (m_owner) m_owner->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::mousePressEvent(QMouseEvent* e) {
  if (!m_owner) return;
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    const auto packed = static_cast<LPARAM>(MAKEWPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
    m_owner->SendMessage(WM_LBUTTONDOWN, 0x0001, packed);
  }
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* e) {
  if (m_owner) m_owner->ShowSystemMenu(e->globalPos());
}

void DialogWidget::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (m_owner)
    m_owner->SendMessage(WM_SIZE, isMinimized() ? 1 : 0,
                         static_cast<LPARAM>(MAKEWPARAM(static_cast<WORD>(width()), static_cast<WORD>(height()))));
}

void DialogWidget::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_owner) m_owner->SendMessage(WM_SHOWWINDOW, TRUE, 0);
}

void DialogWidget::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  if (m_owner && !isMinimized()) m_owner->SendMessage(WM_SHOWWINDOW, FALSE, 0);
}

bool DialogWidget::event(QEvent* e) {
  if (e->type() == QEvent::WinIdChange) desktop::RestoreProperties(this);
  if (e->type() == QEvent::WindowStateChange && isMinimized() && m_owner) {
    // Minimised by the window manager's button: the command arrives afterwards.
    m_owner->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
  return QDialog::event(e);
}

void DialogWidget::reject() {
  if (m_owner) m_owner->SendMessage(WM_COMMAND, IDCANCEL, 0);
}

void DialogWidget::accept() {
  if (m_owner) m_owner->SendMessage(WM_COMMAND, IDOK, 0);
}
