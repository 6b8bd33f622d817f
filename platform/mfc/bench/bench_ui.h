// What the window benchmarks share: the user-interface thread (off-screen
// unless the environment names a platform) and the hand-made toolkit dialog
// they set against a dialog made from its template.
#pragma once

#include <mfc/afxwin.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <cstdlib>

namespace benchui {

// Starts the user-interface thread once.
inline void Init() {
    static bool done = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return AfxWinInit() != FALSE;
    }();
    (void)done;
}

// The templates' font as the hand-made dialogs take it.
inline QFont DialogFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    return f;
}

// An empty toolkit dialog of w x h pixels in font, with the templates' title.
inline QDialog* NewHandMadeDialog(const QFont& font, int w, int h) {
    auto* d = new QDialog;
    d->setFont(font);
    d->setWindowTitle(QStringLiteral("Сорок"));
    d->resize(w, h);
    return d;
}

// Hides the dialog and lets the toolkit delete it, as closing one does.
inline void DropHandMadeDialog(QDialog* d) {
    d->hide();
    d->deleteLater();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace benchui
