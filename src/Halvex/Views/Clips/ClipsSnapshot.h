#pragma once

#include "HalvexCore/Clips/ClipboardRules.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace halvex {

class Services;

// What the snapshot mode shows in the Clips tab: a temporary folder of sample
// screenshots and a recording, preferences of its own with both features on
// (the user's are never touched), and sample clipboard entries.
class ClipsSnapshotFixture {
public:
    ClipsSnapshotFixture();

    QString folder() const { return m_dir.filePath(QStringLiteral("Screenshots")); }
    Preferences& preferences() { return *m_preferences; }
    static std::vector<ClipboardItem> sampleCopies(Date now);

    // Lets the container's screenshot service and clipboard history show the
    // samples, and tries the (absent) camera, whose answer is posted to the
    // container's scheduler; the fixture must outlive the container's use of
    // the samples.
    void show(Services& services, Date now);
    // Chooses the Clips tab's section ("screenshots" or "clipboard") in the
    // fixture's own preferences.
    void chooseSection(const QString& section);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_preferences;
};

} // namespace halvex
