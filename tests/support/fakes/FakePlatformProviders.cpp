/*
 * Builds one set of fakes for the platform's provider slots and notes typed pointers to them
 * before ownership passes to the caller. The pointers in FakePlatform own nothing, apart from
 * agentRequests, which is a shared_ptr. A test therefore calls providers() first, hands the result
 * to what it tests, and then steers the fakes through the pointers.
 */
#include "support/fakes/FakePlatformProviders.h"

#include "support/fakes/FakeAgentBackground.h"
#include "support/fakes/FakeAgentDesktop.h"
#include "support/fakes/FakeArtworkLoader.h"
#include "support/fakes/FakeAudioFilePicker.h"
#include "support/fakes/FakeAudioInput.h"
#include "support/fakes/FakeAudioOutput.h"
#include "support/fakes/FakeCalendarApp.h"
#include "support/fakes/FakeCamera.h"
#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeEventSound.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakeFileDates.h"
#include "support/fakes/FakeFileManager.h"
#include "support/fakes/FakeLoopPlayer.h"
#include "support/fakes/FakeLoopbackListener.h"
#include "support/fakes/FakeMediaPlayer.h"
#include "support/fakes/FakeMprisBus.h"
#include "support/fakes/FakePlayerApps.h"
#include "support/fakes/FakeReminderStore.h"
#include "support/fakes/FakeSecretStore.h"
#include "support/fakes/FakeShortcutLauncher.h"
#include "support/fakes/FakeSpeechRecognizer.h"
#include "support/fakes/FakeThumbnails.h"
#include "support/fakes/ManualQueue.h"

namespace halvex::test {

// Each call builds a new set and overwrites the pointers, so after a second call the fakes of the
// first are no longer reachable from here, though they live on with whoever owns them.
PlatformProviders FakePlatform::providers()
{
    // Made before the providers because the request source is constructed with it; the test keeps
    // this handle in place of a pointer to the source itself.
    agentRequests = std::make_shared<FakeAgentRequestSource::Shared>();
    // Designated initializers must keep the order in which PlatformProviders declares its members.
    // A slot left out here would still compile and hold its default value.
    PlatformProviders made{
        .audioInput = std::make_unique<FakeAudioInputProvider>(),
        .speech = std::make_unique<FakeSpeechRecognizerProvider>(),
        .mediaPlayers = std::make_unique<FakeMediaPlayerFactory>(),
        .mcpListener = std::make_unique<FakeLoopbackListenerFactory>(),
        .secrets = std::make_unique<FakeSecretStoreProvider>(),
        .calendarEvents = std::make_unique<FakeEventStore>(),
        .reminderStore = std::make_unique<FakeReminderStore>(),
        .calendarApp = std::make_unique<FakeCalendarApp>(),
        .mprisBus = std::make_unique<FakeMprisBus>(),
        .artwork = std::make_unique<FakeArtworkLoader>(),
        .playerApps = std::make_unique<FakePlayerApps>(),
        .agentRequests = std::make_unique<FakeAgentRequestSource>(agentRequests),
        .agentBackground = std::make_unique<FakeAgentBackground>(),
        .agentDesktop = std::make_unique<FakeAgentDesktop>(),
        .clipboard = std::make_unique<FakeClipboard>(),
        .activeApplication = std::make_unique<FakeActiveApplication>(),
        .fileDates = std::make_unique<FakeFileDates>(),
        .screenshotLister = std::make_unique<ManualQueue>(),
        .thumbnails = std::make_unique<FakeThumbnails>(),
        .fileManager = std::make_unique<FakeFileManager>(),
        .camera = std::make_unique<FakeCamera>(),
        .cameraQueue = std::make_unique<ManualQueue>(),
        .audioOutputs = std::make_unique<FakeAudioOutputProvider>(),
        .loopPlayers = std::make_unique<FakeLoopPlayerFactory>(),
        .audioFilePicker = std::make_unique<FakeAudioFilePicker>(),
        .eventSounds = std::make_unique<FakeEventSound>(),
        .shortcuts = std::make_unique<FakeShortcutLauncher>(),
    };
    // The slots hold base-class pointers, so each is cast back to the type built above.
    // static_cast checks nothing at run time: when a fake's class changes in the list, its cast
    // has to change too. Casting also needs the full class, which is why the fakes' headers are
    // included here.
    audioInput = static_cast<FakeAudioInputProvider*>(made.audioInput.get());
    speech = static_cast<FakeSpeechRecognizerProvider*>(made.speech.get());
    mediaPlayers = static_cast<FakeMediaPlayerFactory*>(made.mediaPlayers.get());
    mcpListener = static_cast<FakeLoopbackListenerFactory*>(made.mcpListener.get());
    secrets = static_cast<FakeSecretStoreProvider*>(made.secrets.get());
    calendarEvents = static_cast<FakeEventStore*>(made.calendarEvents.get());
    reminderStore = static_cast<FakeReminderStore*>(made.reminderStore.get());
    calendarApp = static_cast<FakeCalendarApp*>(made.calendarApp.get());
    mprisBus = static_cast<FakeMprisBus*>(made.mprisBus.get());
    artwork = static_cast<FakeArtworkLoader*>(made.artwork.get());
    playerApps = static_cast<FakePlayerApps*>(made.playerApps.get());
    agentBackground = static_cast<FakeAgentBackground*>(made.agentBackground.get());
    agentDesktop = static_cast<FakeAgentDesktop*>(made.agentDesktop.get());
    clipboard = static_cast<FakeClipboard*>(made.clipboard.get());
    activeApplication = static_cast<FakeActiveApplication*>(made.activeApplication.get());
    fileDates = static_cast<FakeFileDates*>(made.fileDates.get());
    screenshotLister = static_cast<ManualQueue*>(made.screenshotLister.get());
    thumbnails = static_cast<FakeThumbnails*>(made.thumbnails.get());
    fileManager = static_cast<FakeFileManager*>(made.fileManager.get());
    camera = static_cast<FakeCamera*>(made.camera.get());
    cameraQueue = static_cast<ManualQueue*>(made.cameraQueue.get());
    audioOutputs = static_cast<FakeAudioOutputProvider*>(made.audioOutputs.get());
    loopPlayers = static_cast<FakeLoopPlayerFactory*>(made.loopPlayers.get());
    audioFilePicker = static_cast<FakeAudioFilePicker*>(made.audioFilePicker.get());
    eventSounds = static_cast<FakeEventSound*>(made.eventSounds.get());
    shortcuts = static_cast<FakeShortcutLauncher*>(made.shortcuts.get());
    // Returning moves or elides the struct; the fakes stay at their addresses on the heap, so the
    // pointers taken above remain right.
    return made;
}

PlatformProviders fakePlatformProviders()
{
    // The temporary FakePlatform and its pointers end with this statement; the fakes live on in
    // the returned providers.
    return FakePlatform().providers();
}

} // namespace halvex::test
