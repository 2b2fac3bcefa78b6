#include "editor/SecretCommand.h"
#include "editor/SecretPreviewLayer.h"

#include "tests/text/SecretFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace kelpie;

// The two-secret screenshot with the window's command.
struct SecretWindow : SecretFixture::Scene {
    AnnotationStyle maskStyle = AnnotationStyle::initial(AnnotationTool::mask, 1);
    SecretCommand command;
};

TEST(SecretCommand, PreviewsFirstAndMasksOnlyOnReturn)
{
    SecretWindow w;
    w.command.request(&w.analysis, w.document);
    ASSERT_EQ(w.command.state(), SecretCommand::State::previewing);
    ASSERT_EQ(w.command.preview()->items().size(), 2u);
    EXPECT_EQ(w.command.statusText(), SecretCommand::previewStatus(2));
    EXPECT_TRUE(w.document.state().objects.isEmpty());

    // A second request while the preview is open does not start over.
    EXPECT_TRUE(w.command.toggle(1));
    w.command.request(&w.analysis, w.document);
    EXPECT_FALSE(w.command.preview()->items()[1].masked);

    EXPECT_FALSE(w.command.handleKey(Qt::Key_Space, w.document, w.maskStyle));
    EXPECT_TRUE(w.command.handleKey(Qt::Key_Enter, w.document, w.maskStyle));
    EXPECT_EQ(w.command.state(), SecretCommand::State::idle);
    EXPECT_EQ(w.command.preview(), nullptr);
    EXPECT_EQ(w.command.statusText(), QStringLiteral("已遮盖 1 处敏感信息"));
    EXPECT_EQ(w.document.state().objects.size(), 1);
    w.document.undo();
    EXPECT_TRUE(w.document.state().objects.isEmpty());
}

TEST(SecretCommand, NothingFoundAndEscape)
{
    SecretWindow w;
    TextAnalysis plain;
    plain.lines.push_back(SecretFixture::line(QStringLiteral("nothing to see here"), 10, 10));
    w.command.request(&plain, w.document);
    EXPECT_EQ(w.command.state(), SecretCommand::State::idle);
    EXPECT_EQ(w.command.statusText(), QStringLiteral("没有发现敏感信息"));

    w.command.request(&w.analysis, w.document);
    EXPECT_TRUE(w.command.handleKey(Qt::Key_Escape, w.document, w.maskStyle));
    EXPECT_EQ(w.command.state(), SecretCommand::State::idle);
    EXPECT_TRUE(w.command.statusText().isEmpty());
    EXPECT_TRUE(w.document.state().objects.isEmpty());
    // Idle: keys belong to the window.
    EXPECT_FALSE(w.command.handleKey(Qt::Key_Escape, w.document, w.maskStyle));
}

// Chosen while the text is still being recognised, the command waits for
// the analysis; a change of the picture drops an open preview, and the
// request opens again on the next analysis instead of masking old places.
TEST(SecretCommand, WaitsForTheAnalysisAndFollowsChanges)
{
    SecretWindow w;
    w.command.request(nullptr, w.document);
    EXPECT_EQ(w.command.state(), SecretCommand::State::waiting);
    EXPECT_EQ(w.command.statusText(), QStringLiteral("正在识别文字…"));
    EXPECT_FALSE(w.command.handleKey(Qt::Key_Return, w.document, w.maskStyle));

    w.command.analysisArrived(w.analysis, w.document);
    ASSERT_EQ(w.command.state(), SecretCommand::State::previewing);

    w.command.invalidate();
    EXPECT_EQ(w.command.state(), SecretCommand::State::waiting);
    EXPECT_EQ(w.command.preview(), nullptr);
    TextAnalysis moved;
    moved.lines.push_back(SecretFixture::line(QStringLiteral("token: ghp_abcdefghijklmnopqrstuvwxyz0123456789"), 10, 100));
    w.command.analysisArrived(moved, w.document);
    ASSERT_EQ(w.command.state(), SecretCommand::State::previewing);
    ASSERT_EQ(w.command.preview()->items().size(), 1u);
    EXPECT_GE(w.command.preview()->items()[0].match.rects.front().minY(), 100 - SecretFinder::margin);

    // A failed recognition ends a waiting request without a word.
    w.command.invalidate();
    w.command.recognitionFailed();
    EXPECT_EQ(w.command.state(), SecretCommand::State::idle);
    EXPECT_TRUE(w.command.statusText().isEmpty());
    // Escape also ends one.
    w.command.request(nullptr, w.document);
    EXPECT_TRUE(w.command.handleKey(Qt::Key_Escape, w.document, w.maskStyle));
    EXPECT_EQ(w.command.state(), SecretCommand::State::idle);
}

// The layer takes every click while open and reports the secret under it,
// at the canvas's zoom.
TEST(SecretPreviewLayer, ClicksReachTheSecretUnderThePointer)
{
    SecretWindow w;
    w.command.request(&w.analysis, w.document);
    QWidget canvas;
    canvas.resize(800, 400);
    SecretPreviewLayer layer(&canvas);
    canvas.show();
    layer.widgetRect = [](const Rect& r) {
        return QRectF(r.minX() * 2, r.minY() * 2, r.width() * 2, r.height() * 2);
    };
    layer.setPreview(w.command.preview());
    EXPECT_FALSE(layer.isHidden());
    EXPECT_EQ(layer.size(), canvas.size());
    QList<int> clicked;
    QObject::connect(&layer, &SecretPreviewLayer::itemClicked,
                     [&clicked](int index) { clicked.append(index); });
    const auto press = [&layer](QPointF point) {
        QMouseEvent event(QEvent::MouseButtonPress, point, layer.mapToGlobal(point),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&layer, &event);
        return event.isAccepted();
    };
    // The e-mail's characters start at image x 10 + 5 × 8 on the row at y 70.
    EXPECT_TRUE(press(QPointF(2 * 60, 2 * 76)));
    EXPECT_EQ(clicked, QList<int>{1});
    // A press beside every secret is taken too, so the canvas draws nothing.
    EXPECT_TRUE(press(QPointF(2 * 60, 2 * 46)));
    EXPECT_EQ(clicked, QList<int>{1});
    canvas.resize(600, 300);
    EXPECT_EQ(layer.size(), canvas.size());
    layer.setPreview(nullptr);
    EXPECT_TRUE(layer.isHidden());
    EXPECT_EQ(layer.itemAt(QPointF(2 * 60, 2 * 76)), -1);
}

} // namespace
