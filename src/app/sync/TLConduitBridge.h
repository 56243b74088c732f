#pragma once

// The start-up probe for another maker's handheld-sync library. Nothing in the application uses
// what such a library offers, and none exists on this platform, so the probe looks for nothing
// and answers 0 (not loaded). Called once at start-up; its answer is not used.
int loadBridge();
