// The main window as the form lays it out, its texts, keys and painting.
#include "TestSupport.h"
#include "platform/AppServices.h"
#include "util/Sub.h"

#include <QLabel>
#include <QScreen>

namespace {

// The part of an image that differs from the background colour.
QRect InkBounds(const QImage &image, const QRect &area, QRgb background)
{
    // Starts as a null rectangle, which a union ignores, so the result is the smallest rectangle
    // around the differing pixels: (3,4) and (7,5) give x 3, y 4, width 5, height 2. It stays null
    // if nothing differs. The area must lie inside the image.
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

// QObject has to be the first base for moc. The fixture supplies the window and the means to reach
// its controls.
class TestMainWindow : public QObject, TWindowFixture {
    Q_OBJECT

private slots:
    // Qt calls this before each test and each table row, so every one starts with a newly opened
    // window and may change or close it.
    void init() { Open(); }
    void cleanup() { Close(); }

    void controlsStandWhereTheFormPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // The text is compared for buttons and the check box only; for the other controls the
        // empty string is just a filler.
        QTest::newRow("WebBrowser") << u"WebBrowser"_qs << QRect(20, 440, 541, 213) << QString();
        QTest::newRow("BRun") << u"BRun"_qs << QRect(406, 667, 75, 25) << u"実行"_qs;
        QTest::newRow("Memo1") << u"Memo1"_qs << QRect(20, 195, 541, 234) << QString();
        QTest::newRow("MemoChk") << u"MemoChk"_qs << QRect(8, 28, 225, 633) << QString();
        QTest::newRow("SSG") << u"SSG"_qs << QRect(233, 8, 333, 653) << QString();
        QTest::newRow("CBZero") << u"CBZero"_qs << QRect(233, 675, 97, 17) << u"ゼロ詰め"_qs;
        QTest::newRow("BFile") << u"BFile"_qs << QRect(492, 667, 75, 25) << u"出力"_qs;
    }

    void controlsStandWhereTheFormPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        // A check box is an abstract button too, so CBZero's caption is compared here along with
        // those of BRun and BFile.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            QCOMPARE(button->text(), text);
    }

    void windowAndControlSettings()
    {
        QCOMPARE(window->size(), QSize(575, 700));
        // Centred on the screen when first shown.
        const QPoint offCentre = window->frameGeometry().center() - window->screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        // Checked first, because the title below would also match if the version were empty on
        // both sides.
        QVERIFY(!GetVersionText().empty());
        QCOMPARE(window->windowTitle(), u"ヒットタリー\u3000Ver "_qs + ToQString(GetVersionText()));
        QVERIFY(!Control<QPlainTextEdit>(window.get(), "Memo1")->isEnabled());
        auto *memoChk = Control<QPlainTextEdit>(window.get(), "MemoChk");
        QCOMPARE(memoChk->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memoChk->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memoChk->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!Control<QCheckBox>(window.get(), "CBZero")->isChecked());
        TStrSortGrid *grid = Grid();
        QCOMPARE(grid->ColCount(), 2);
        QCOMPARE(grid->RowCount(), 2);
        QCOMPARE(grid->DefaultRowHeight(), 20);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
        // The browser and the page-source box lie under the list and the grid.
        const QObjectList &children = window->children();
        // Qt paints siblings in the order of the children list, so a lower index means lying
        // further down.
        const auto at = [&](const char *name) {
            return children.indexOf(window->findChild<QWidget *>(QString::fromLatin1(name)));
        };
        QVERIFY(at("WebBrowser") < at("MemoChk") && at("Memo1") < at("MemoChk"));
        QVERIFY(at("WebBrowser") < at("SSG") && at("Memo1") < at("SSG"));
        // Each point lies where two controls overlap: Memo1 under MemoChk at (100, 300), Memo1
        // under the grid at (400, 300), and the browser under the grid at (400, 500).
        for (const QPoint p : {QPoint(100, 300), QPoint(400, 300), QPoint(400, 500)}) {
            const QWidget *top = window->childAt(p);
            QVERIFY(top);
            QVERIFY(top->objectName() != u"Memo1"_qs && top->objectName() != u"WebBrowser"_qs);
            // childAt can return the inner viewport of a scrolling control, which does not bear
            // the control's name, so the parent is asked as well.
            QVERIFY(top->parentWidget()->objectName() != u"Memo1"_qs);
        }
    }

    void labelsSizeThemselvesToTheirText()
    {
        auto *label1 = Control<QLabel>(window.get(), "Label1");
        auto *lcnt = Control<QLabel>(window.get(), "LCnt");
        auto *lnow = Control<QLabel>(window.get(), "LNow");
        QCOMPARE(label1->text(), u"チェックしたい項目一覧"_qs);
        QCOMPARE(label1->pos(), QPoint(40, 8));
        QCOMPARE(label1->width(), label1->fontMetrics().horizontalAdvance(label1->text()));
        // Emptied when the window is shown.
        QCOMPARE(lcnt->text(), QString());
        QCOMPARE(lnow->text(), QString());
        // The two labels grow in different directions: LCnt keeps its left edge at 8, while LNow
        // keeps its right edge and moves its left one.
        SetCaption(lcnt, u"12件"_qs);
        SetCaption(lnow, u"123件目"_qs);
        QCOMPARE(lcnt->pos(), QPoint(8, 676));
        QCOMPARE(lcnt->width(), lcnt->fontMetrics().horizontalAdvance(u"12件"_qs));
        QCOMPARE(lnow->y(), 676);
        // QRect's right() is the last pixel inside, one less than left plus width, hence the 1.
        QCOMPARE(lnow->geometry().right() + 1, 212);
        QCOMPARE(lnow->width(), lnow->fontMetrics().horizontalAdvance(u"123件目"_qs));
    }

    void japaneseTextShowsInAMinchoFace()
    {
        // QFontInfo describes the font that was really found, while QFont would only repeat what
        // was asked for. The family may be reported under its English or its Japanese name.
        const QFontInfo info(window->font());
        QVERIFY2(info.family().contains(u"Mincho"_qs) || info.family().contains(u"明朝"_qs), qPrintable(info.family()));
        QCOMPARE(info.pixelSize(), 16);
        // Every character of the window's texts is in that face: no boxes.
        const QFontMetrics metrics(window->font());
        for (const QString &text : {u"チェックしたい項目一覧"_qs, u"件目"_qs, u"実行出力ゼロ詰め"_qs, u"検索件数"_qs})
            for (const QChar c : text)
                QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
        for (const char *name : {"Label1", "BRun", "MemoChk", "SSG", "CBZero"})
            QCOMPARE(window->findChild<QWidget *>(QString::fromLatin1(name))->font(), window->font());
    }

    void tabOrderFollowsTheForm()
    {
        // Keyboard focus works only in an active window, so the test waits for that before it sets
        // any.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Control<QWidget>(window.get(), "MemoChk")->setFocus();
        QStringList visited;
        // Each Tab goes to the control that has the focus by then, and the fifth must come back to
        // MemoChk, which closes the ring. The first one also shows that Tab leaves the keyword
        // list instead of being typed into it.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // Memo1 is disabled and the browser is no tab stop.
        QCOMPARE(visited, (QStringList{u"BRun"_qs, u"SSG"_qs, u"CBZero"_qs, u"BFile"_qs, u"MemoChk"_qs}));
    }

    void headerCells()
    {
        TStrSortGrid *grid = Grid();
        // Cells takes the column first and then the row, so these are the two headings in row 0.
        QCOMPARE(ToQString(grid->Cells(0, 0)), u"項目"_qs);
        QCOMPARE(ToQString(grid->Cells(1, 0)), u"検索件数"_qs);
        QCOMPARE(grid->ColWidths(0), 200);
        QCOMPARE(grid->ColWidths(1), 100);
        QCOMPARE(grid->CellRect(0, 0).size(), QSize(200, 20));
        QCOMPARE(grid->CellRect(1, 1).size(), QSize(100, 20));
    }

    void escapeClosesTheWindowFromAnyControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("keyword list") << u"MemoChk"_qs << Qt::KeyboardModifiers();
        // Escape has to close the window with modifier keys held down as well.
        QTest::newRow("keyword list, shift") << u"MemoChk"_qs << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("keyword list, ctrl+alt")
            << u"MemoChk"_qs << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("grid") << u"SSG"_qs << Qt::KeyboardModifiers();
        QTest::newRow("button") << u"BRun"_qs << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void escapeClosesTheWindowFromAnyControl()
    {
        QFETCH(QString, control);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *target = window->findChild<QWidget *>(control);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape, modifiers);
        // The window may close only when events are handled, so this waits and tries again instead
        // of looking once.
        QTRY_VERIFY(!window->isVisible());
    }

    void otherKeysReachTheFocusedControl()
    {
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto *memoChk = Control<QPlainTextEdit>(window.get(), "MemoChk");
        memoChk->setFocus();
        // The window acts on Escape from any control, so this makes sure that ordinary typing,
        // Return included, still arrives in the list and leaves the window open.
        QTest::keyClicks(memoChk, u"abc"_qs);
        QTest::keyClick(memoChk, Qt::Key_Return);
        QTest::keyClicks(memoChk, u"d"_qs);
        QCOMPARE(memoChk->toPlainText(), u"abc\nd"_qs);
        QVERIFY(window->isVisible());
    }

    void cellsArePaintedInsetAndAligned()
    {
        TStrSortGrid *grid = Grid();
        // Row 0 holds the headings, row 1 gets short texts and row 2 gets texts too long for their
        // columns.
        grid->SetRowCount(3);
        grid->SetCells(0, 1, "WWW");
        grid->SetCells(1, 1, "888");
        // Long enough to overflow both columns: it must be clipped, not wrapped.
        grid->SetCells(0, 2, std::string(60, 'M'));
        grid->SetCells(1, 2, std::string(30, '8'));
        // A selected or current cell is painted in other colours, and its whole area would then
        // count as ink.
        grid->clearSelection();
        grid->setCurrentIndex(QModelIndex());
        const QImage image = grid->grab().toImage();
        // InkBounds needs the exact background: the headings are painted on the button colour, the
        // other cells on the base colour.
        const QRgb base = grid->palette().color(QPalette::Base).rgb();
        const QRgb fixed = grid->palette().color(QPalette::Button).rgb();

        // A failed QVERIFY in here returns from the lambda only, so the later cells are still
        // checked and reported.
        const auto check = [&](int col, int row, QRgb background, bool rightAligned) {
            const QRect cell = grid->CellRect(col, row);
            // Text must keep two pixels away from each edge: a cell of 200 by 20 leaves 196 by 16
            // for it.
            const QRect inset = cell.adjusted(2, 2, -2, -2);
            const QRect ink = InkBounds(image, cell, background);
            QVERIFY2(!ink.isEmpty(), "no text painted");
            QVERIFY2(inset.contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4 outside the inset cell")
                                                         .arg(ink.x())
                                                         .arg(ink.y())
                                                         .arg(ink.width())
                                                         .arg(ink.height())));
            QVERIFY(ink.top() - inset.top() <= 4); // top-aligned, not centred
            // Only the edge the text is aligned to is measured. The two pixels allow for the blank
            // margin that a glyph has of its own.
            if (rightAligned)
                QVERIFY(inset.right() - ink.right() <= 2);
            else
                QVERIFY(ink.left() - inset.left() <= 2);
        };
        check(0, 0, fixed, false); // 項目
        check(1, 0, fixed, true);  // 検索件数
        check(0, 1, base, false);
        check(1, 1, base, true);
        // For the long texts, ink within the inset shows the clipping: unclipped, they would run
        // over the cell's margin.
        check(0, 2, base, false);
        check(1, 2, base, true);
        // One line only: the overflowing text does not wrap onto a second line.
        const QRect longInk = InkBounds(image, grid->CellRect(0, 2), base);
        // A second line would make the ink taller than one line of the font.
        QVERIFY(longInk.height() <= grid->fontMetrics().height());
    }
};

// Written out instead of using Qt's macro, because the window needs the program's own application
// class. The application is made before the test and outlives it, as widgets cannot exist without
// one.
int main(int argc, char *argv[])
{
    THitTallyApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_mainwindow.moc"
