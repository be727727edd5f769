#include "EffectEditorBench.h"

#include "KindoraLabEditor.h"
#include "KindoraLabProcessor.h"

// The editor open under X (xvfb-run), in either view, and one backdrop render.
BENCHMARK (qrlbench::effectEditorIdle<KindoraLabProcessor>)->Name ("KindoraLabEditor_Idle")->Arg (1)->Arg (0)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (qrlbench::effectEditorBackdropRender<KindoraLabProcessor, KindoraLabEditor>)->Name ("KindoraLabEditor_BackdropRender")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
