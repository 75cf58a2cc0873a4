// The main menu's controller: shows the wallet, the last and best score, the ball in the skin in
// use and a coin marker; gives a fresh installation its first skin.
#pragma once

#include "shared/game_script.h"
#include "shared/skins.h"

class main_menu_controll final : public GameScript {
public:
    LabelRef cashText, emeraldText, scoreText, maxScoreText;
    CoinMarkers coin_markers;  // greenCoin ... pinkCoin
    int cash = 0;              // as last read; also the default of that read
    int emerald = 0;
    int score = 0;
    int maxScore = 0;
    int color = 0;
    SkinSlots skins;  // ball_1, ball_2 ...: one slot per skin
    int ball_type = 0;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_frame() override;

private:
    void show_wallet();
};
