#pragma once

#include <QWidget>

namespace halvex {

class CameraMirror;
class SymbolMessage;

// The Mirror tab: the camera's live picture, mirrored and filling the tab. The
// camera runs only while this view is on screen: showing it starts the mirror,
// hiding or removing it stops it.
class MirrorView : public QWidget {
    Q_OBJECT

public:
    enum class Face { refused, noCamera, preview, asking };

    explicit MirrorView(CameraMirror& camera, QWidget* parent = nullptr);
    ~MirrorView() override;

    Face face() const;
    // The message of the current face; empty for the preview.
    QString message() const;
    QString note() const { return QStringLiteral("Camera turns off when you close the notch"); }
    bool showsSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void refresh();

    CameraMirror& m_camera;
    bool m_started = false;
    int m_spinnerTimer = 0;
    int m_spinnerStep = 0;
};

} // namespace halvex
