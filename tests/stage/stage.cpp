// toysim with one more component, Stage, for the browser tests in web/tests/: it makes
// every kind of effect the page draws (show and hide, texts, tints, sprites, button
// flags, bloom, lightning, a timed sequence, an advertisement) from touches, the way the
// game's components do.
#include <iostream>

#include "app/commands.h"
#include "platform/animation_player.h"
#include "platform/binder.h"
#include "platform/button.h"
#include "platform/engine.h"
#include "platform/image.h"
#include "platform/lightning_effect.h"
#include "platform/post_process_volume.h"
#include "platform/sound_source.h"
#include "platform/text.h"

// The scene fills the references and calls the operations by the names given in bind. Each
// operation uses its references without a check, so a scene must set those it needs.
class Stage : public ts::Component {
    TS_COMPONENT(Stage)
public:
    ts::Ref<ts::Text> Counter;
    ts::Ref<ts::Object> PunchButton;
    ts::Ref<ts::Object> Panel;
    ts::Ref<ts::Image> PanelImage;
    ts::Ref<ts::AnimationPlayer> Lamp;
    ts::Ref<ts::Image> LampImage;
    ts::Ref<ts::Sprite> AltSprite;
    ts::Ref<ts::LightningEffect> Bolt;
    ts::Ref<ts::PostProcessVolume> Volume;
    ts::Ref<ts::SoundSource> Charge;
    ts::Ref<ts::SoundSource> Voice;
    ts::Ref<ts::Text> Status;
    ts::Ref<ts::Button> Toggled;

    void ShowPunch() { PunchButton->show(); }
    void Punch() {
        ++count_;
        Counter->set_text("x " + std::to_string(count_));
    }
    void Swap() { LampImage->set_sprite(AltSprite.find()); }
    // Reads the field but writes through the setter, which records the change for the page.
    void Toggle() { Toggled->set_enabled(!Toggled->enabled); }
    void Run() { start_sequence("Charging", Charging()); }
    void Go(std::string scene) { engine().scenes().load(scene); }
    void ShowAd();
    void on_pointer_down() override { Status->set_text("holding"); }
    void on_pointer_up() override { Status->set_text("released"); }

private:
    ts::Sequence Charging();
    int count_ = 0;
    // Not owned; it stays null until the first ShowAd and is then reused.
    ts::InterstitialAd* ad_ = nullptr;
};

void Stage::bind(ts::Binder<Stage>& b) {
    TS_FIELD(b, Counter);
    TS_FIELD(b, PunchButton);
    TS_FIELD(b, Panel);
    TS_FIELD(b, PanelImage);
    TS_FIELD(b, Lamp);
    TS_FIELD(b, LampImage);
    TS_FIELD(b, AltSprite);
    TS_FIELD(b, Bolt);
    TS_FIELD(b, Volume);
    TS_FIELD(b, Charge);
    TS_FIELD(b, Voice);
    TS_FIELD(b, Status);
    TS_FIELD(b, Toggled);
    TS_OPERATION(b, ShowPunch);
    TS_OPERATION(b, Punch);
    TS_OPERATION(b, Swap);
    TS_OPERATION(b, Toggle);
    TS_OPERATION(b, Run);
    TS_OPERATION(b, ShowAd);
    TS_OPERATION(b, Go);
}
TS_REGISTER_COMPONENT(Stage)

void Stage::ShowAd() {
    // Made and connected once. Connecting again on each call would show the advertisement and set
    // the status several times over.
    if (!ad_) {
        ad_ = &engine().ads().create_interstitial("stage-unit");
        ad_->loaded.connect([this](const ts::AdInfo&) { ad_->show("stage"); }, handle());
        ad_->closed.connect([this](const ts::AdInfo&) { Status->set_text("ad closed"); }, handle());
    }
    // Comes last, with the listeners in place: showing is left to the loaded signal, so each call
    // loads anew and shows on arrival.
    ad_->load();
}

// Runs in three parts, at 0, 1 and 4 s after the start, and gives control back to the engine at
// each wait. Bloom and the panel last the full 4 s, the bolt the last 3.
ts::Sequence Stage::Charging() {
    Panel->show();
    Lamp->play("Glow");
    Charge->play();
    Volume->find_bloom().set_active(true);
    Status->set_text("charging");
    co_await ts::wait_seconds(1.0);
    Voice->play();
    PanelImage->set_color(ts::Color{1, 0.2f, 0.2f, 1});
    // Both colours are set before the bolt is shown, so it appears in them from the start.
    Bolt->set_main_color(ts::Color{0.3f, 0.6f, 1, 1});
    Bolt->set_glow_color(ts::Color{1, 1, 1, 1});
    Bolt->object().show();
    co_await ts::wait_seconds(3.0);
    // Undoes the shown parts and returns the lamp to its default clip; the panel's tint stays as
    // set.
    Bolt->object().hide();
    Volume->find_bloom().set_active(false);
    Lamp->play("Default");
    Panel->hide();
    Status->set_text("done");
}

int main(int argc, char** argv) { return ts::app::toysim_main(argc, argv, std::cout, std::cerr, std::cin); }
