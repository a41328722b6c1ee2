#include "platform/WebBrowser.h"

TWebBrowser::TWebBrowser(QWidget *parent) : QWidget(parent) {}
