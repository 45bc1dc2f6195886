// The four required high-level events: open application, open documents,
// print documents and quit. Events from outside the program are queued
// with PostAppleEvent and reach their handler through the event loop
// (a high-level event, AEProcessAppleEvent). Open documents is also the way
// files handed over by a second copy of the program are opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/events.h"

enum class AppleEventKind { kOpenApplication, kOpenDocuments, kPrintDocuments, kQuitApplication };

struct AppleEvent {
  AppleEventKind kind = AppleEventKind::kOpenApplication;
  std::vector<std::string> documents;  // full paths, for open and print documents
};

// Installs the four handlers (at start-up). Until then events are refused.
void InstallAppleEventHandlers();
// Queues an event and posts the high-level event that carries it. False
// when the handlers are not installed.
bool PostAppleEvent(AppleEvent event);
// Runs the handler of the queued event the high-level event names. 0 (noErr)
// when it ran, else an error.
int16_t AEProcessAppleEvent(const EventRecord& event);

// The handlers. Each returns 0.
int16_t HandleOpenApplication();
// Opens each document in order while a layer slot is free: a preferences
// file (ending in ".prf") is read as settings, any other file is checked to
// be readable (else "Cannot open file: <path>") and loaded as layers. When
// the layer table fills up before the last document, an alert says that
// not all of them could be opened.
int16_t HandleOpenDocuments(const std::vector<std::string>& documents);
int16_t HandlePrintDocuments();
int16_t HandleQuitApplication();

