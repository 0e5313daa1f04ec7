#pragma once

#include "Halvex/Platform/FakeCamera.h"
#include "Halvex/Platform/FakeClipboard.h"
#include "Halvex/Platform/FakeThumbnails.h"
#include "Halvex/Platform/FileDates.h"

#include "HalvexCore/Foundation/Date.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace halvex {

// What the snapshot mode shows in the Clips tab: a temporary folder of sample
// screenshots and a recording with fixed ages, made and read at once, and a
// clipboard whose copies fill a history.
struct ClipsSnapshotFixture {
    explicit ClipsSnapshotFixture(Date now);

    QString folder() const { return m_folder.path(); }
    // Copies a few sample texts, as other programs would; `afterEachCopy` lets
    // a history that is on look at each one.
    void fill(const std::function<void()>& afterEachCopy);

    FakeFileDates dates;
    FakeClipboard clipboard;
    FakeActiveApplication active;
    FakeThumbnails thumbnails;

private:
    QTemporaryDir m_folder;
    Date m_now;
};

// A camera that is not there, for the Mirror tab's snapshot.
std::unique_ptr<CameraDevice> absentCamera();

} // namespace halvex
