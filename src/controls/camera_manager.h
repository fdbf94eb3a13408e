#pragma once
// Which camera the level shows: the preview circling the level, the chase camera while driving,
// and the close look at a hurdle that fails the level three seconds later.
#include "platform/render/camera.h"
#include "platform/ui/ui.h"

namespace ts {

class GameManager;

class SkipDialogue : public Component {
  public:
    Ref<SceneObject> dialogue;
    Ref<SceneObject> skipButton;
    void ShowDialogue();
    void HideDialogue();
};

class CameraManager : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<ChaseCamera> chaseCam;
    Ref<OrbitCamera> orbitCam;
    Ref<SkipDialogue> skipDialogue;
    Ref<SceneObject> cameraDrag;

    void ShowGameLevel();
    void ShowGame();
    void Skip() { ShowGame(); }
    void ShowHurdle(SceneObject* hurdle);
    void GameOver();
    void SetPlayer();

  private:
    Button* skipButton() const;
};

void registerCameraManagerComponents();

}  // namespace ts
