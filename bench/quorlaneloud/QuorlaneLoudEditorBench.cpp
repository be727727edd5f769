#include "EffectEditorBench.h"

#include "QuorlaneLoudEditor.h"
#include "QuorlaneLoudProcessor.h"

// The editor open under X (xvfb-run), in either view, and one backdrop render.
BENCHMARK (qrlbench::effectEditorIdle<QuorlaneLoudProcessor>)->Name ("QuorlaneLoudEditor_Idle")->Arg (1)->Arg (0)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (qrlbench::effectEditorBackdropRender<QuorlaneLoudProcessor, QuorlaneLoudEditor>)->Name ("QuorlaneLoudEditor_BackdropRender")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
