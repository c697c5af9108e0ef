#include "edit/EditModule.h"

EditModule::EditModule() = default;
EditModule::~EditModule() = default;

bool EditModule::isSessionOpen() const { return false; }
juce::String EditModule::sessionLifecycleId() const { return {}; }
bool EditModule::isEditorOpen() const { return false; }
void EditModule::disengage() {}
void EditModule::closeSession() {}
bool EditModule::hasPendingClip() const { return false; }
void EditModule::setEditedAudible (bool) {}

void EditModule::resetBridgeRegions() { lanes.resetAll(); }

void EditModule::releaseRuntime() { lanes.setGeneration (sessionGeneration + 1); }
