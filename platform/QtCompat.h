// The few places where Qt 5.15 and Qt 6 spell the same thing differently, so
// that the rest of the code is written once. Qt 6 is the default build; Qt 5.15
// is for Debian 12 i386 on the chip's own boards, whose CPUs have no SSE2
// (Debian's i386 Qt 6 needs it).
//
// Provides:
// [X] NativeEventResult: the result argument type of
//     QAbstractNativeEventFilter::nativeEventFilter (qintptr; long in Qt 5)
// [X] X11Display, X11Connection: the xcb platform's Xlib display and xcb
//     connection, null elsewhere (QNativeInterface::QX11Application; QX11Info
//     of Qt5X11Extras in Qt 5)
// [X] MousePoint: a mouse event's position in the widget
// [X] HasFontFamily: whether the font database knows a family (a static
//     function in Qt 6, a member of a database object in Qt 5), by any of
//     its names (Qt 6.4 answers the first question before its database is
//     filled, and then misses a family listed by a localised name, as
//     fontconfig lists IPAGothic as "IPAゴシック" under a Japanese locale)
// [X] JapaneseFamilies: the families that can write Japanese
// [X] FlagsToInt, FlagsFromInt: a QFlags value to and from its int, as a
//     message parameter carries it
// [X] HashValue, HashCombine: the type qHash returns (size_t; uint in Qt 5)
//     and one combiner of several fields' hashes
// [X] DirectChildren: a widget's direct children of one type
// [X] LabelPixmap: the pixmap a label shows (a pointer in Qt 5), null when none
// [ ] the tests' exception check, QVERIFY_THROWS_EXCEPTION: fixture/Fixture.h
//     names Qt 5's for it (QtTest is no part of the program)
// [ ] anything else: the code uses what both majors spell alike (for one,
//     QString::size_type for string indices: qsizetype in Qt 6, int in Qt 5)
#pragma once

#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QObject>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QGuiApplication>
#else
#include <QX11Info>
#endif

struct _XDisplay;
struct xcb_connection_t;

namespace compat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeEventResult = qintptr;

inline _XDisplay* X11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}
inline xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

inline QPoint MousePoint(const QMouseEvent* e) { return e->position().toPoint(); }

inline QPixmap LabelPixmap(const QLabel* label) { return label->pixmap(); }

inline bool HasFontFamily(const QString& family) {
  QFontDatabase::families();  // fills the database first
  return QFontDatabase::hasFamily(family);
}
inline QStringList JapaneseFamilies() { return QFontDatabase::families(QFontDatabase::Japanese); }

template <typename Enum>
int FlagsToInt(QFlags<Enum> flags) {
  return flags.toInt();
}
template <typename Flags>
Flags FlagsFromInt(int value) {
  return Flags::fromInt(value);
}
#else
using NativeEventResult = long;

inline _XDisplay* X11Display() { return QX11Info::isPlatformX11() ? QX11Info::display() : nullptr; }
inline xcb_connection_t* X11Connection() { return QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr; }

inline QPoint MousePoint(const QMouseEvent* e) { return e->pos(); }

inline QPixmap LabelPixmap(const QLabel* label) { return label->pixmap(Qt::ReturnByValue); }

inline bool HasFontFamily(const QString& family) { return QFontDatabase().hasFamily(family); }
inline QStringList JapaneseFamilies() { return QFontDatabase().families(QFontDatabase::Japanese); }

template <typename Enum>
int FlagsToInt(QFlags<Enum> flags) {
  return static_cast<int>(flags);
}
template <typename Flags>
Flags FlagsFromInt(int value) {
  return Flags(QFlag(value));
}
#endif

using HashValue = decltype(qHash(0));

// Mixes each field's hash into the seed, the way Qt combines hashes.
template <typename... Fields>
HashValue HashCombine(HashValue seed, const Fields&... fields) {
  ((seed ^= qHash(fields) + 0x9e3779b9 + (seed << 6) + (seed >> 2)), ...);
  return seed;
}

// Qt 6.3 added findChildren(options); Qt 5 takes a name first.
template <typename T>
QList<T> DirectChildren(const QObject* parent) {
  return parent->findChildren<T>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace compat
