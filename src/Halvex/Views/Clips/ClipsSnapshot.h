#pragma once

#include "HalvexCore/Clips/ClipboardRules.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace halvex {

// What the snapshot mode shows in the Clips tab: a temporary folder of sample
// screenshots and a recording, preferences of its own with both features on
// (the user's are never touched), and sample clipboard entries.
class ClipsSnapshotFixture {
public:
    ClipsSnapshotFixture();

    QString folder() const { return m_dir.filePath(QStringLiteral("Screenshots")); }
    Preferences& preferences() { return *m_preferences; }
    static std::vector<ClipboardItem> sampleCopies(Date now);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
};

} // namespace halvex
