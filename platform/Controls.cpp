// Index of this file (search for "[SECTION]"; lines as of writing):
//   Notifications, control colours, edges ........... line 36
//   Static controls: plain, text, icon .............. line 90
//   Surfaces: the white boxes the program draws on .. line 155
//   Edit controls and the caret's rest .............. line 222
//   Buttons ......................................... line 349
//   controls::Create: one widget per template item .. line 418

#include "platform/Controls.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <optional>
#include <utility>

#include "platform/DevicePixels.h"
#include "platform/FaceMetrics.h"
#include "platform/FramePace.h"
#include "platform/Present.h"
#include "platform/StaticText.h"
#include "platform/Wnd.h"

// [SECTION] Notifications, control colours, edges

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

// Draws the edges of a framed static, outermost first, and returns the inset.
int DrawEdges(QPainter& p, QRect r, DWORD style, DWORD exStyle) {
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
  if (style & SS_SUNKEN) edge(QColor(0x80, 0x80, 0x80), Qt::white);
  if (style & WS_BORDER) edge(Qt::black, Qt::black);
  return r.left() - before;
}

// [SECTION] Static controls: plain, text, icon

// A static control without a frame or pixels of its own, repainted whole.
template <typename Widget>
class PlainControl : public Widget, public Control {
 public:
  using Widget::Widget;
  void InvalidateClient() override { Widget::update(); }
  UINT ColorKind() const override { return CTLCOLOR_STATIC; }
};

// Static text. A text that changes while the dialog is shown (the elapsed
// time, every second) is put on the screen directly where the screen allows,
// like the surfaces' pixels: Qt's paint pass for it would cost more than the
// rest of the second's work. While assistive technology reads the window,
// texts go through QLabel, which tells it of each change.
class StaticTextControl : public PlainControl<StaticTextWidget> {
 public:
  using PlainControl::PlainControl;
  void SetText(const QString& text) override {
    m_changes = m_changes || isVisible();
    if (present::Supported() && isVisible() && !QAccessible::isActive() && SetTextUnpainted(text)) {
      m_screen.Request();
      return;
    }
    m_screen.Hide();
    SetTextPainted(text);
  }
  QString Text() override { return DrawnText(); }

 protected:
  void hideEvent(QHideEvent* e) override {
    if (!e->spontaneous()) m_screen.Hide();
  }
  // On a scaled screen a text that changes is painted as the direct path
  // puts it, its picture scaled to the device pixels of its area, so that
  // both show it alike; Qt would place its characters between them.
  void paintEvent(QPaintEvent* e) override {
    if (m_changes && devicePixelRatioF() != 1 && RenderLine(Canvas())) {
      QPainter p(this);
      present::DrawScaled(p, *this, QPoint(), m_rendered, m_scaled);
      return;
    }
    PlainControl::paintEvent(e);
  }

 private:
  QImage& Canvas() {
    if (m_rendered.size() != size()) m_rendered = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    return m_rendered;
  }
  const QImage* Rendered() {
    if (!RenderLine(Canvas())) render(&m_rendered, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return &m_rendered;
  }

  bool m_changes = false;    // a text was set while the label was shown
  QImage m_rendered;
  present::Scaler m_scaled;  // its picture in device pixels, painted on a scaled screen
  present::PacedArea m_screen{this, [this] { return present::Picture{QPoint(), Rendered()}; },
                              [this] { SetTextPainted(DrawnText()); }};
};

using IconControl = PlainControl<QLabel>;

// [SECTION] Surfaces: the white boxes the program draws on

// A white rectangle: its frame, and client pixels that window contexts draw on.
// Where the screen takes the surface's pixels as they are, the client is an
// X window of its own and each change is put on it directly (Present.h): the
// chart and panels change at every sample, and Qt's paint pass would copy
// them into the dialog's backing store and wait on the server first.
class SurfaceWidget : public QWidget, public Control {
 public:
  SurfaceWidget(QWidget* parent, DWORD style, DWORD exStyle)
      : QWidget(parent), m_style(style), m_exStyle(exStyle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  int FrameWidth() const override { return controls::FrameWidth(m_style, m_exStyle); }
  UINT ColorKind() const override { return CTLCOLOR_STATIC; }
  QImage* Surface() override {
    const QSize client = ClientRect().size().expandedTo(QSize(1, 1));
    if (m_surface.size() != client) {
      m_surface = QImage(client, QImage::Format_RGB32);
      m_surface.fill(Qt::white);
    }
    return &m_surface;
  }

  // Drawing on the client shows the client again: put on the screen, or
  // repainted through Qt. The frame is drawn again only when something else
  // uncovers it.
  void InvalidateClient() override {
    if (present::Supported() && isVisible())
      m_screen.Request();
    else
      update(ClientRect());
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const QRect client = ClientRect();
    if (!client.contains(e->region().boundingRect()))
      DrawEdges(p, rect(), m_style, m_exStyle);
    if (devicePixelRatioF() == 1)
      p.drawImage(client.topLeft(), *Surface());
    else  // a scaled screen: the pixels the direct path would put
      present::DrawScaled(p, *this, client.topLeft(), *Surface(), m_scaled);
  }
  // A minimized dialog keeps its surfaces' windows: unmapped, they would
  // uncover the backing store's older pixels when it comes back.
  void hideEvent(QHideEvent* e) override {
    if (!e->spontaneous()) m_screen.Hide();
  }
  void showEvent(QShowEvent* e) override {
    if (present::Supported() && !e->spontaneous()) m_screen.PutNow();
  }

 private:
  QRect ClientRect() const {
    const int f = FrameWidth();
    return rect().adjusted(f, f, -f, -f);
  }

  DWORD m_style, m_exStyle;
  QImage m_surface;
  present::Scaler m_scaled;  // the surface in device pixels, painted on a scaled screen
  present::PacedArea m_screen{this, [this] { return present::Picture{ClientRect().topLeft(), Surface()}; },
                              [this] { update(ClientRect()); }};
};

// [SECTION] Edit controls and the caret's rest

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

class EditWidget : public QPlainTextEdit, public Control {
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
  QString Text() override {
    if (!m_text) m_text = toPlainText();
    return *m_text;
  }
  void SetText(const QString& text) override { setPlainText(text); }
  void InvalidateClient() override { update(); }
  UINT ColorKind() const override { return CTLCOLOR_EDIT; }

  bool DefaultMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    switch (message) {
      case EM_GETLINE: {
        // lParam: a buffer of char16_t whose first element holds its capacity.
        result = 0;
        auto* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer) return true;
        const QTextBlock block = document()->findBlockByNumber(static_cast<int>(wParam));
        if (!block.isValid()) return true;
        const QString line = block.text();
        const QString::size_type n = std::min<QString::size_type>(buffer[0], line.size());
        for (QString::size_type i = 0; i < n; ++i) buffer[i] = line[i].unicode();
        result = static_cast<LRESULT>(n);
        return true;
      }
      case EM_SETSEL:
        // Select-all (0, -1) is the only selection the program makes.
        if (static_cast<LPARAM>(wParam) == 0 && lParam == -1) selectAll();
        result = 0;
        return true;
      default:
        return false;
    }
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

// [SECTION] Buttons

class ButtonWidget : public QPushButton, public Control {
 public:
  ButtonWidget(QWidget* parent, CWnd* wnd, bool checkable, bool isDefault) : QPushButton(parent), m_wnd(wnd) {
    setCheckable(checkable);
    setAutoDefault(false);
    setDefault(isDefault);
    connect(this, &QPushButton::clicked, this, [this] { Notify(m_wnd, BN_CLICKED); });
  }

  void SetText(const QString& text) override { setText(text); }
  QString Text() override { return text(); }
  void InvalidateClient() override { update(); }
  UINT ColorKind() const override { return CTLCOLOR_BTN; }

  bool DefaultMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
    switch (message) {
      case BM_GETCHECK: result = isChecked() ? 1 : 0; return true;
      case BM_SETCHECK: setChecked(wParam != 0); result = 0; return true;
      default: return false;
    }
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
    if (opt.text.contains(QLatin1Char('&'))) {  // a mnemonic: the style draws it
      p.drawControl(QStyle::CE_PushButton, opt);
      return;
    }
    // The label is placed from the face's own metrics, as a static text is:
    // the style would centre it by the font engine's, which Qt 5 and Qt 6
    // round a pixel apart.
    const QString label = std::exchange(opt.text, QString());
    p.drawControl(QStyle::CE_PushButton, opt);
    const QRect box = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    const QPoint at = LineTopLeft(font(), box, Qt::AlignCenter, fontMetrics().horizontalAdvance(label));
    p.setPen(opt.palette.color(QPalette::ButtonText));
    p.drawText(at + QPoint(0, MetricsOf(font()).Ascent()), label);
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

// [SECTION] controls::Create: one widget per template item

namespace controls {

int FrameWidth(DWORD style, DWORD exStyle) {
  return ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((style & SS_SUNKEN) ? 1 : 0) + ((style & WS_BORDER) ? 1 : 0);
}

void SetCaretRestAfter(int ms) { g_caretRestAfterMs = ms; }

QWidget* Create(const res::DialogItem& item, const QRect& place, QWidget* parent, CWnd* wnd, const QFont& font) {
  QWidget* w = nullptr;
  Control* control = nullptr;
  bool takesFocus = true;
  QSize size = place.size();
  const QString text = QString::fromUtf8(item.text ? item.text : "");
  switch (item.cls) {
    case res::ControlClass::Static: {
      takesFocus = false;
      const DWORD type = item.style & SS_TYPEMASK;
      if (type == SS_WHITERECT) {
        auto* rect = new SurfaceWidget(parent, item.style, item.exStyle);
        w = rect, control = rect;
      } else if (type == SS_ICON) {
        auto* icon = new IconControl(parent);
        if (const IconData* data = res::FindIcon(item.iconId)) icon->setPixmap(QPixmap::fromImage(data->large));
        size = QSize(32, 32);  // an icon static takes the icon's size
        w = icon, control = icon;
      } else {
        auto* label = new StaticTextControl(text, parent);
        Qt::Alignment a = (type == SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
        a |= (item.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop;
        label->setAlignment(a);
        label->setTextFormat(Qt::PlainText);
        w = label, control = label;
      }
      w->setFocusPolicy(Qt::NoFocus);
      break;
    }
    case res::ControlClass::Edit: {
      auto* edit = new EditWidget(parent, wnd, item.exStyle);
      edit->setPlainText(text);
      w = edit, control = edit;
      break;
    }
    case res::ControlClass::Button: {
      const DWORD type = item.style & BS_TYPEMASK;
      auto* b = new ButtonWidget(parent, wnd, type == BS_AUTOCHECKBOX, type == BS_DEFPUSHBUTTON);
      b->setText(text);
      w = b, control = b;
      break;
    }
  }
  if (takesFocus) w->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  w->setFont(font);
  // Controls keep the size they are placed with: with the size fixed, a new
  // text does not post the dialog a request to lay itself out again.
  w->setFixedSize(size);
  w->move(place.topLeft());
  wnd->AttachWidget(w, wnd->GetParent(), item.id, item.style, control);
  return w;
}

}  // namespace controls
