#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace halvex {

struct Clip;

// Makes the view shown below the collapsed notch for a new screenshot.
using PeekViewFactory = std::function<QWidget*(const Clip& clip, qreal notchHeight, QWidget* parent)>;

} // namespace halvex
