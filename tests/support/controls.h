#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A window's control, found by its object name and kind, as the window's form names it. The
// windows keep their controls to themselves; a test reaches one the way the operator knows it,
// by name, and works it as the operator would (click(), keys, the mouse).
// A name that no control of that kind has, or more than one has, ends the test program: the test
// itself is wrong then, and would otherwise go on with another window's control.
template <typename Control> Control* control(const QObject& owner, const QString& name) {
    const QList<Control*> found = owner.findChildren<Control*>(name);
    if (found.size() != 1)
        qFatal("%s: %d controls of kind %s named \"%s\"", qPrintable(owner.objectName()), int(found.size()),
               Control::staticMetaObject.className(), qPrintable(name));
    return found.first();
}

// A clock panel's control, by its object name with %1 for the clock's number ("Z%1czas", "BtnZ%1"),
// in that clock's panel or in the window that holds the panels.
template <typename Control> Control* clockControl(const QObject& owner, const char* name, int clock) {
    return control<Control>(owner, QString::fromLatin1(name).arg(clock));
}

// The items of a main window's menu bar by their object names, in order ("Opcje1 Pomoc2 ..."): a
// menu by its own name, an action by the action's.
inline QStringList menuBarItems(const QMainWindow& window) {
    QStringList names;
    for (const QAction* item : window.menuBar()->actions())
        names << (item->menu() ? item->menu()->objectName() : item->objectName());
    return names;
}

// The key under which a picture of the main window in docs/ names the menu bar's items it shows
// (menuBarItems, joined by spaces): scripts/render-docs.sh writes it, tst_docpictures reads it.
inline constexpr char PictureMenuKey[] = "Czasomir-Menu";
