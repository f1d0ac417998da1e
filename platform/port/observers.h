#pragma once

#include <QtGlobal>

// Token handed out by every port that takes an observer; give it back to remove the observer.
using ObserverId = quint64;
