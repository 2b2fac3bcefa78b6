#include "editor/ImageWindow.h"

#include "ImageWindowFixture.h"
#include "LiveTextFixture.h"
#include "canvas/AnnotationTextView.h"
#include "editor/ImageOutputs.h"
#include "editor/LiveTextOverlay.h"
#include "editor/LiveTextSession.h"
#include "editor/SecretPreviewLayer.h"
#include "tests/support/EventLoopWait.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

using namespace kelpie;
using namespace kelpie::test;

namespace {

// A hang guard only: a recognition normally settles in well under a second.
constexpr int patience = 120000;

const QString secret = QStringLiteral("SECRET");
const QString visible = QStringLiteral("PUBLIC");

// Editors and pins on the two-word scene, read by a recogniser that sees
// only what is left visible in the picture it is given.
class LiveTextWindowTest : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        logs.emplace();
        // Room for a held analysis beside the next one.
        QThreadPool::globalInstance()->setMaxThreadCount(
            std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    }
    void TearDown() override
    {
        if (oracle)
            oracle->release();
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        flush();
        EXPECT_FALSE(logs->quotesAny({secret, visible, QStringLiteral("NOTE")}))
            << "recognised text reached a log";
        logs.reset();
        ImageWindowTest::TearDown();
    }

    // Opens a window on the scene; `extra` are further words the recogniser can read.
    void openScene(bool pinned = false, std::vector<OracleRecognizer::Word> extra = {})
    {
        std::vector<OracleRecognizer::Word> words{{secret, scene.secret},
                                                  {visible, scene.visible}};
        words.insert(words.end(), extra.begin(), extra.end());
        oracle = std::make_shared<OracleRecognizer>(words);
        recognizer = oracle;
        openOn(scene.base, pinned);
    }
    void settle()
    {
        ASSERT_TRUE(waitFor([this] { return !window->liveText()->recognizing(); }, patience));
    }
    void commitObjects(QList<AnnotationObject> objects)
    {
        AnnotationState state = window->document().state();
        state.objects = AnnotationObjectList(objects);
        window->document().commit(state);
    }
    QString overlayText() const { return window->overlay()->text(); }
    QString dimensions() const { return QStringLiteral("480 × 220 px"); }

    Scene scene = makeScene();
    std::shared_ptr<OracleRecognizer> oracle;
    std::optional<LogCapture> logs;
};

} // namespace

TEST_F(LiveTextWindowTest, FreshWindowSaysItIsRecognisingAtOnceThenWhatItFound)
{
    openScene();
    ASSERT_NE(window->overlay(), nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("正在识别文字…"));
    EXPECT_EQ(window->overlay()->parentWidget(), window->canvas());
    settle();
    EXPECT_EQ(overlayText(), secret + QStringLiteral("\n") + visible);
    EXPECT_EQ(oracle->started(), 1) << "one reading for a new window";
    EXPECT_EQ(window->statusText(), QStringLiteral("拖选文字后 ⌘C 复制 · ") + dimensions());
    // The overlay covers the canvas, the picture where the canvas shows it.
    EXPECT_EQ(window->overlay()->geometry(), window->canvas()->rect());
    const QRectF word = window->overlay()->widgetRect(Rect(scene.secret.x(), scene.secret.y(),
                                                           scene.secret.width(),
                                                           scene.secret.height()));
    EXPECT_TRUE(window->overlay()->analysisHasText(word.center()));

    // The overlay steps aside for a drawing tool, and the status says only
    // the size while it is away.
    model().chooseTool(AnnotationTool::rectangle);
    EXPECT_TRUE(window->overlay()->isHidden());
    EXPECT_EQ(window->contextualStatus(), dimensions());
    model().chooseTool(AnnotationTool::select);
    EXPECT_FALSE(window->overlay()->isHidden());
}

TEST_F(LiveTextWindowTest, NothingFoundIsSaidOnlyOnceTheResultIsIn)
{
    scene.base.fill(Qt::white);
    openScene();
    EXPECT_EQ(window->contextualStatus(), dimensions()) << "no claim before a result";
    settle();
    EXPECT_EQ(window->statusText(), QStringLiteral("没有发现文字 · ") + dimensions());
}

TEST_F(LiveTextWindowTest, WindowsWithoutARecogniserHaveNoLiveText)
{
    open(300, 200, false);
    EXPECT_EQ(window->overlay(), nullptr);
    EXPECT_EQ(window->liveText(), nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("300 × 200 px"));
    window->copyAllText();
    EXPECT_EQ(window->statusText(), ImageOutputs::noTextMessage);
    EXPECT_TRUE(clipboard->texts.isEmpty());
}

TEST_F(LiveTextWindowTest, EditingWhileRecognitionRunsDropsTheOldResult)
{
    openScene();
    settle();
    oracle->hold();
    // This reading is held until after the picture changed.
    window->recognize();
    ASSERT_TRUE(waitFor([this] { return oracle->started() >= 2; }, patience));
    const int generation = window->generation();
    commitObjects({maskOver(scene.secret.adjusted(-4, -4, 4, 4), scene.height(),
                            MaskEffect::solid)});
    EXPECT_GT(window->generation(), generation);
    EXPECT_EQ(window->overlay()->analysis(), nullptr);
    oracle->release();
    settle();
    EXPECT_EQ(overlayText(), visible) << "only the reading of the edited picture counts";
}

TEST_F(LiveTextWindowTest, ClosingMidRecognitionChangesNoStatusAndLeavesNoAnalysis)
{
    openScene();
    settle();
    oracle->hold();
    window->recognize();
    ASSERT_TRUE(waitFor([this] { return oracle->started() >= 2; }, patience));
    ASSERT_EQ(window->statusText(), QStringLiteral("正在识别文字…"));
    window->close();
    EXPECT_EQ(window->overlay()->analysis(), nullptr);
    EXPECT_TRUE(overlayText().isEmpty());
    oracle->release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->overlay()->analysis(), nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("正在识别文字…"));
    // A late request after close starts nothing.
    window->recognize();
    EXPECT_FALSE(window->liveText()->recognizing());
}

TEST_F(LiveTextWindowTest, MaskedWordNeverReachesTheClipboardWhileANoteOnTheMaskIsReadable)
{
    const AnnotationObject label
        = note(QPointF(scene.secret.left(), scene.secret.bottom() + 4), scene.height());
    openScene(false, {{QStringLiteral("NOTE"), drawnBox(scene, label)}});
    settle();
    const QRect mask = scene.secret.adjusted(-6, -6, 200, 50);
    commitObjects({maskOver(mask, scene.height(), MaskEffect::solid), label});
    settle();

    window->copyAllText();
    ASSERT_EQ(clipboard->texts.size(), 1);
    EXPECT_FALSE(clipboard->texts.last().contains(secret));
    EXPECT_TRUE(clipboard->texts.last().contains(visible));
    EXPECT_TRUE(clipboard->texts.last().contains(QStringLiteral("NOTE")));

    window->selectAll();
    EXPECT_FALSE(window->selectedLiveText().isEmpty());
    window->copySelectedText();
    ASSERT_EQ(clipboard->texts.size(), 2);
    EXPECT_FALSE(clipboard->texts.last().contains(secret));
    EXPECT_EQ(window->statusText(), ImageOutputs::textCopiedMessage);

    // Moving the mask away brings the word back; undo hides it again.
    commitObjects({label});
    settle();
    EXPECT_TRUE(overlayText().contains(secret));
    window->document().undo();
    settle();
    EXPECT_FALSE(overlayText().contains(secret));
}

TEST_F(LiveTextWindowTest, CopyCommandsCopyPlainTextOrSayWhatIsMissing)
{
    openScene();
    oracle->hold();
    window->recognize();
    // Nothing recognised yet.
    window->copySelectedText();
    EXPECT_EQ(window->statusText(), ImageOutputs::selectTextFirstMessage);
    window->copyAllText();
    EXPECT_EQ(window->statusText(), ImageOutputs::noTextMessage);
    EXPECT_TRUE(clipboard->texts.isEmpty());
    oracle->release();
    settle();

    window->copySelectedText();
    EXPECT_EQ(window->statusText(), ImageOutputs::selectTextFirstMessage) << "nothing selected";
    window->overlay()->setSelectedRanges({{0, secret.size()}});
    window->copySelectedText();
    EXPECT_EQ(clipboard->texts, QStringList{secret});
    EXPECT_EQ(window->statusText(), ImageOutputs::textCopiedMessage);

    clipboard->refuses = true;
    window->copyAllText();
    EXPECT_EQ(window->statusText(), ImageOutputs::copyFailedMessage);
    clipboard->refuses = false;

    // The copy action takes the selected text and leaves the plain editor open.
    window->copy();
    EXPECT_EQ(clipboard->texts.last(), secret);
    EXPECT_FALSE(window->isClosed());

    // Not in the middle of a drag.
    beginDrag();
    window->copyAllText();
    EXPECT_EQ(window->statusText(), ImageOutputs::noTextMessage);
}

TEST_F(LiveTextWindowTest, SelectAllTakesTheWholeTextAndTheCopyTitleFollows)
{
    openScene();
    settle();
    window->selectAll();
    ASSERT_EQ(window->overlay()->selectedRanges().size(), 1);
    EXPECT_EQ(window->selectedLiveText(), overlayText());
    // Hidden behind a drawing tool, the overlay offers nothing to copy.
    model().chooseTool(AnnotationTool::rectangle);
    EXPECT_TRUE(window->selectedLiveText().isEmpty());
}

TEST_F(LiveTextWindowTest, EscapeWithATextSelectionOnlyClearsIt)
{
    openScene();
    settle();
    window->selectAll();
    window->cancelOperation();
    EXPECT_FALSE(window->overlay()->hasActiveTextSelection());
    EXPECT_FALSE(window->isClosed());
    window->cancelOperation();
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(closes, 1);
}

TEST_F(LiveTextWindowTest, PinnedWindowsReadTheirTextToo)
{
    openScene(true);
    settle();
    EXPECT_EQ(overlayText(), secret + QStringLiteral("\n") + visible);
    // A pin being looked at takes presses over text for the selection.
    const QRectF word = window->overlay()->widgetRect(
        Rect(scene.visible.x(), scene.visible.y(), scene.visible.width(), scene.visible.height()));
    EXPECT_TRUE(window->overlay()->shouldBegin(word.center()));
}

// --- menus and keys ------------------------------------------------------------

namespace {

QStringList menuTitles(QMenu& menu)
{
    QStringList titles;
    for (QAction* action : menu.actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

QAction* menuAction(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
        if (action->menu()) {
            if (QAction* inner = menuAction(*action->menu(), title))
                return inner;
        }
    }
    return nullptr;
}

// A key press as the window's focused canvas receives it.
void pressKey(ImageWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString())
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window.window())
        target = window.canvas();
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(LiveTextWindowTest, ContextMenuOffersTheTextAndItsCommandsWork)
{
    openScene();
    settle();
    std::unique_ptr<QMenu> menu(window->makeContextMenu());
    EXPECT_EQ(menuTitles(*menu),
              (QStringList{QStringLiteral("复制全部文字"), QStringLiteral("-"),
                           QStringLiteral("复制图片"), QStringLiteral("保存图片…"),
                           QStringLiteral("钉住"), QStringLiteral("-"),
                           QStringLiteral("遮盖敏感信息")}));
    menuAction(*menu, QStringLiteral("复制全部文字"))->trigger();
    EXPECT_EQ(clipboard->texts, QStringList{overlayText()});

    window->overlay()->setSelectedRanges({{0, secret.size()}});
    menu.reset(window->makeContextMenu());
    ASSERT_NE(menuAction(*menu, QStringLiteral("复制文字")), nullptr);
    menuAction(*menu, QStringLiteral("复制文字"))->trigger();
    EXPECT_EQ(clipboard->texts.last(), secret);
}

TEST_F(LiveTextWindowTest, PinMenuSelectsTextAndChecksTheOpacityInUse)
{
    openScene(true);
    settle();
    window->opacityPreset(50);
    std::unique_ptr<QMenu> menu(window->makeContextMenu());
    EXPECT_EQ(menuTitles(*menu),
              (QStringList{QStringLiteral("全选文字"), QStringLiteral("-"),
                           QStringLiteral("复制图片"), QStringLiteral("保存图片…"),
                           QStringLiteral("透明度")}));
    for (const QString& title : {QStringLiteral("100%"), QStringLiteral("75%"),
                                 QStringLiteral("50%"), QStringLiteral("25%")}) {
        QAction* preset = menuAction(*menu, title);
        ASSERT_NE(preset, nullptr) << title.toStdString();
        EXPECT_EQ(preset->isChecked(), title == QStringLiteral("50%")) << title.toStdString();
    }
    menuAction(*menu, QStringLiteral("75%"))->trigger();
    EXPECT_DOUBLE_EQ(window->opacity(), 0.75);
    menuAction(*menu, QStringLiteral("全选文字"))->trigger();
    EXPECT_EQ(window->selectedLiveText(), overlayText());
}

TEST_F(ImageWindowTest, OutputItemsAreDisabledMidDragAndAfterClose)
{
    open(300, 200, false);
    const auto enabled = [this](const QString& title) {
        std::unique_ptr<QMenu> menu(window->makeContextMenu());
        QAction* action = menuAction(*menu, title);
        return action != nullptr && action->isEnabled();
    };
    const QStringList outputs{QStringLiteral("复制图片"), QStringLiteral("保存图片…"),
                              QStringLiteral("钉住")};
    for (const QString& title : outputs)
        EXPECT_TRUE(enabled(title)) << title.toStdString();
    beginDrag();
    for (const QString& title : outputs)
        EXPECT_FALSE(enabled(title)) << "mid-drag: " << title.toStdString();
    model().cancelGesture();
    window->close();
    for (const QString& title : outputs)
        EXPECT_FALSE(enabled(title)) << "after close: " << title.toStdString();
    // A disabled command does nothing when asked for anyway.
    window->perform(ImageWindowMenu::Action::pinImage);
    EXPECT_TRUE(pinRequests.empty());
}

TEST_F(LiveTextWindowTest, CommandKeysReachTheWindow)
{
    openScene();
    settle();
    pressKey(*window, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_EQ(window->selectedLiveText(), overlayText());
    // Caps Lock on: the key still is C.
    pressKey(*window, Qt::Key_C, Qt::ControlModifier, QStringLiteral("C"));
    EXPECT_EQ(clipboard->texts, QStringList{overlayText()});
    EXPECT_FALSE(window->isClosed());
    // Escape clears the selection, and only that.
    pressKey(*window, Qt::Key_Escape);
    EXPECT_FALSE(window->overlay()->hasActiveTextSelection());
    EXPECT_FALSE(window->isClosed());

    // Ctrl+Z and Ctrl+Shift+Z walk the document's history.
    commitObjects({maskOver(scene.secret, scene.height(), MaskEffect::solid)});
    pressKey(*window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(window->document().state().objects.isEmpty());
    pressKey(*window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->document().state().objects.size(), 1);
    // Ctrl+C without a selection copies the picture and closes the plain editor.
    pressKey(*window, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    EXPECT_EQ(clipboard->pngs.size(), 1u);
    EXPECT_TRUE(window->isClosed());
}

TEST_F(ImageWindowTest, UndoWhileTypingFollowsTheTextAndWaitsForTheInputMethod)
{
    open(300, 200, false);
    addObject();
    model().chooseTool(AnnotationTool::text);
    const Rect content = model().contentRect();
    model().pointerDown({content.midX(), content.midY()}, 1);
    model().pointerUp();
    AnnotationTextView* view = window->canvas()->textEditor();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("今天"));
    QApplication::sendEvent(view, &typed);
    ASSERT_EQ(view->text(), QStringLiteral("今天"));

    // A composition is open: Ctrl+Z changes nothing, not even the document.
    QInputMethodEvent composing(QStringLiteral("xiawu"), {});
    QApplication::sendEvent(view, &composing);
    ASSERT_TRUE(view->composing());
    pressKey(*window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("今天"));
    EXPECT_EQ(window->document().state().objects.size(), 1);

    // Confirmed: Ctrl+Z undoes the typing, and the document stays as it was.
    QInputMethodEvent cleared;
    QApplication::sendEvent(view, &cleared);
    ASSERT_FALSE(view->composing());
    pressKey(*window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(view->text().isEmpty());
    EXPECT_EQ(window->document().state().objects.size(), 1);
}

// --- masking every secret ------------------------------------------------------

namespace {

const QString address = QStringLiteral("a.b@example.com");

} // namespace

// The command shows what it found first; only Return masks, as one undo
// step, and then the address is gone from every text output.
TEST_F(LiveTextWindowTest, MaskSecretsPreviewsThenMasksOnReturnAsOneUndoStep)
{
    oracle = std::make_shared<OracleRecognizer>(std::vector<OracleRecognizer::Word>{
        {address, scene.secret}, {visible, scene.visible}});
    recognizer = oracle;
    openOn(scene.base, false);
    settle();
    ASSERT_TRUE(window->validateMenuItem(ImageWindowMenu::Action::maskSecrets));

    pressKey(*window, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(window->secretCommand().state(), SecretCommand::State::previewing);
    ASSERT_NE(window->secretLayer(), nullptr);
    EXPECT_FALSE(window->secretLayer()->isHidden());
    EXPECT_EQ(window->statusText(), SecretCommand::previewStatus(1));
    EXPECT_TRUE(window->document().state().objects.isEmpty());

    pressKey(*window, Qt::Key_Return);
    EXPECT_EQ(window->secretCommand().state(), SecretCommand::State::idle);
    EXPECT_TRUE(window->secretLayer()->isHidden());
    ASSERT_EQ(window->document().state().objects.size(), 1);
    EXPECT_EQ(window->document().state().objects[0].tool(), AnnotationTool::mask);
    EXPECT_EQ(window->statusText(), QStringLiteral("已遮盖 1 处敏感信息"));
    EXPECT_FALSE(window->isClosed()); // Return went to the preview, not the editor
    settle();
    // The result stays on the status line after the new recognition.
    EXPECT_EQ(window->statusText(), QStringLiteral("已遮盖 1 处敏感信息"));
    window->copyAllText();
    ASSERT_EQ(clipboard->texts.size(), 1);
    EXPECT_FALSE(clipboard->texts.last().contains(QStringLiteral("example")));
    EXPECT_TRUE(clipboard->texts.last().contains(visible));

    window->undo();
    EXPECT_TRUE(window->document().state().objects.isEmpty());
}

// Escape leaves the picture alone; a secret clicked in the preview stays
// visible; chosen while the text is still being read, the command waits.
TEST_F(LiveTextWindowTest, MaskSecretsWaitsForTheTextAndEscapeOrAClickKeepsThePicture)
{
    oracle = std::make_shared<OracleRecognizer>(std::vector<OracleRecognizer::Word>{
        {address, scene.secret}, {QStringLiteral("token: ghp_abcdefghijklmnopqrstuvwxyz0123456789"),
                                  scene.visible}});
    oracle->hold();
    recognizer = oracle;
    openOn(scene.base, false);
    window->maskSecrets();
    EXPECT_EQ(window->secretCommand().state(), SecretCommand::State::waiting);
    EXPECT_EQ(window->statusText(), QStringLiteral("正在识别文字…"));
    oracle->release();
    settle();
    ASSERT_EQ(window->secretCommand().state(), SecretCommand::State::previewing);
    ASSERT_EQ(window->secretCommand().preview()->items().size(), 2u);

    pressKey(*window, Qt::Key_Escape);
    EXPECT_EQ(window->secretCommand().state(), SecretCommand::State::idle);
    EXPECT_FALSE(window->isClosed()); // the first Escape only ends the preview
    EXPECT_TRUE(window->document().state().objects.isEmpty());

    // Leave the address visible by clicking it, mask the token.
    std::unique_ptr<QMenu> menu(window->makeContextMenu());
    ASSERT_NE(menuAction(*menu, QStringLiteral("遮盖敏感信息")), nullptr);
    menuAction(*menu, QStringLiteral("遮盖敏感信息"))->trigger();
    ASSERT_EQ(window->secretCommand().state(), SecretCommand::State::previewing);
    SecretPreviewLayer& layer = *window->secretLayer();
    const QPointF onAddress = window->overlay()
                                  ->widgetRect(Rect(scene.secret.x(), scene.secret.y(),
                                                    scene.secret.width(), scene.secret.height()))
                                  .center();
    ASSERT_EQ(layer.itemAt(onAddress), 0);
    QMouseEvent press(QEvent::MouseButtonPress, onAddress, layer.mapToGlobal(onAddress),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&layer, &press);
    EXPECT_FALSE(window->secretCommand().preview()->items()[0].masked);
    pressKey(*window, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(window->document().state().objects.size(), 1);
    settle();
    EXPECT_TRUE(overlayText().contains(address));
    EXPECT_FALSE(overlayText().contains(QStringLiteral("ghp_")));
}

// Where nothing is recognised, or the pin is only being looked at, the
// command is not offered; with no secret in the text it says so.
TEST_F(LiveTextWindowTest, MaskSecretsIsOfferedOnlyWhereItCanWork)
{
    openScene();
    settle();
    window->maskSecrets();
    EXPECT_EQ(window->secretCommand().state(), SecretCommand::State::idle);
    EXPECT_EQ(window->statusText(), QStringLiteral("没有发现敏感信息"));
    window.reset();

    openScene(true);
    settle();
    EXPECT_FALSE(window->validateMenuItem(ImageWindowMenu::Action::maskSecrets));
    window->toggleEditing();
    EXPECT_TRUE(window->validateMenuItem(ImageWindowMenu::Action::maskSecrets));
    window.reset();

    recognizer = nullptr;
    oracle = nullptr;
    open(200, 100, false);
    EXPECT_FALSE(window->validateMenuItem(ImageWindowMenu::Action::maskSecrets));
    window->maskSecrets();
    EXPECT_EQ(window->secretCommand().state(), SecretCommand::State::idle);
}

TEST_F(LiveTextWindowTest, RightClickOverTheOverlayOpensTheWindowsMenu)
{
    openScene();
    settle();
    window->selectAll();
    LiveTextOverlay* overlay = window->overlay();
    const QPoint at = overlay->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, overlay->mapToGlobal(at));
    QApplication::sendEvent(overlay, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(*menu).first(), QStringLiteral("复制文字"));
    EXPECT_TRUE(window->overlay()->hasActiveTextSelection()) << "kept for the menu";
    menu->close();
}
