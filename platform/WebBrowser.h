#pragma once
// Loads web pages for the window: navigate, watch the ready state, read
// the loaded document's HTML. It sits hidden under the window's other
// controls and draws nothing of its own.

#include <QWidget>

class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget *parent = nullptr);
};
