/*
 * Switches views by activating one camera object and deactivating the other. ShowGameLevel starts
 * the orbit preview, and its skip button or a delayed call leads to ShowGame, which hands over to
 * the chase camera. ShowHurdle returns to the orbit camera, aimed at the obstacle, and a delayed
 * GameOver then sets the game manager's flag. SetPlayer runs first in each of the three, so the
 * chase camera has the current vehicle.
 */
#include "controls/camera_manager.h"

#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/data/reflect.h"

namespace ts {

void SkipDialogue::ShowDialogue() {
    if (dialogue) dialogue->SetActive(true);
}
void SkipDialogue::HideDialogue() {
    if (dialogue) dialogue->SetActive(false);
}

// Null when the dialogue, its button object or the Button component is missing; callers test for
// it.
Button* CameraManager::skipButton() const {
    SkipDialogue* d = skipDialogue.get();
    return d && d->skipButton ? d->skipButton->GetComponent<Button>() : nullptr;
}

// Snapping puts the chase camera at its place behind the new target at once, instead of letting it
// travel there.
void CameraManager::SetPlayer() {
    GameManager* gm = gameManager.get();
    if (chaseCam && gm && gm->vehicle) {
        chaseCam->target = gm->vehicle.get();
        chaseCam->snap();
    }
}

void CameraManager::ShowGameLevel() {
    SetPlayer();
    GameManager* gm = gameManager.get();
    if (orbitCam && gm && gm->levelManager) orbitCam->target = gm->levelManager->levelCameraTarget;
    // ShowHurdle leaves the vehicle here, and the preview must not inherit that.
    if (orbitCam) orbitCam->seeThrough = nullptr;
    if (cameraDrag) cameraDrag->SetActive(false);
    if (SkipDialogue* d = skipDialogue.get()) {
        d->ShowDialogue();
        if (Button* b = skipButton()) {
            // The listener tests the Ref when it runs, so a click after the manager is gone does
            // nothing.
            Ref<CameraManager> self = this;
            b->onClick.AddListener([self] {
                if (self) self->Skip();
            });
        }
    }
    if (orbitCam) orbitCam->object().SetActive(true);
    if (chaseCam) chaseCam->object().SetActive(false);
    Invoke("ShowGame", 20.0f);
}

void CameraManager::ShowGame() {
    SetPlayer();
    GameManager* gm = gameManager.get();
    if (orbitCam && gm && gm->levelManager) orbitCam->target = gm->levelManager->levelCameraTarget;
    if (cameraDrag) cameraDrag->SetActive(true);
    if (SkipDialogue* d = skipDialogue.get()) d->HideDialogue();
    // Clears every listener on the button, so the next ShowGameLevel does not add a second one. A
    // listener added elsewhere would go too.
    if (Button* b = skipButton()) b->onClick.RemoveAllListeners();
    // One camera goes on before the other goes off, so there is no moment with neither active.
    if (chaseCam) chaseCam->object().SetActive(true);
    if (orbitCam) orbitCam->object().SetActive(false);
}

namespace {
// A cut from behind the car to the hurdle loses the player; the orbit eases in from the chase view.
constexpr float kHurdleBlendSeconds = 0.6f;
}  // namespace

void CameraManager::ShowHurdle(SceneObject* hurdle) {
    // The view the player has now, before SetPlayer snaps the chase camera to its resting place.
    const bool chasing = chaseCam && chaseCam->object().activeInHierarchy();
    // The zero position and identity rotation are only fillers; the blend that reads them is
    // skipped unless the chase camera was showing.
    const glm::vec3 seenFrom = chasing ? chaseCam->object().position() : glm::vec3(0.0f);
    const glm::quat seenAs = chasing ? chaseCam->object().rotation() : glm::quat(1, 0, 0, 0);
    SetPlayer();
    if (orbitCam) {
        orbitCam->target = hurdle;
        orbitCam->distance = 5.0f;
        // The car that hit the hurdle is often right against it; pulled in front of the car the
        // camera would be squeezed onto the hurdle, so it looks past the car instead.
        if (GameManager* gm = gameManager.get()) orbitCam->seeThrough = gm->vehicle;
        if (chasing) orbitCam->blendFrom(seenFrom, seenAs, kHurdleBlendSeconds);
    }
    if (cameraDrag) cameraDrag->SetActive(false);
    if (orbitCam) orbitCam->object().SetActive(true);
    if (chaseCam) chaseCam->object().SetActive(false);
    Invoke("GameOver", 3.0f);
}

void CameraManager::GameOver() {
    if (GameManager* gm = gameManager.get()) gm->gameOver = true;
}

// The names given to Invoke above are the method names registered here, so a rename has to be made
// in both places.
void registerCameraManagerComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<SkipDialogue>("SkipDialogue")
        .field("dialogue", &SkipDialogue::dialogue)
        .field("skipButton", &SkipDialogue::skipButton)
        .method("ShowDialogue", &SkipDialogue::ShowDialogue)
        .method("HideDialogue", &SkipDialogue::HideDialogue);
    reg.add<CameraManager>("CameraManager")
        .field("gameManager", &CameraManager::gameManager)
        .field("chaseCam", &CameraManager::chaseCam)
        .field("orbitCam", &CameraManager::orbitCam)
        .field("skipDialogue", &CameraManager::skipDialogue)
        .field("cameraDrag", &CameraManager::cameraDrag)
        .method("ShowGameLevel", &CameraManager::ShowGameLevel)
        .method("ShowGame", &CameraManager::ShowGame)
        .method("Skip", &CameraManager::Skip)
        .method("GameOver", &CameraManager::GameOver)
        .method("SetPlayer", &CameraManager::SetPlayer);
}

}  // namespace ts
