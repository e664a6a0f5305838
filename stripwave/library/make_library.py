#!/usr/bin/env python3
"""Writes the sample card library: names.txt (one entry name a line, in entry order) and
images/NNN.bin (the card image of entry NNN, counted from 001).

No byte comes from a real card. Each image is a recognisable sample:
  - an ASCII label "STRIMELO SAMPLE #NNN <entry name>" and a line feed,
  - a deterministic pattern (a 16-bit linear congruential sequence seeded by the entry number),
  - a CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF) of all bytes before it, high byte first,
so that a copy decoded from audio can be checked against its entry.

The library keeps these figures, which the program and its tests rely on:
  216 entries: 180 "NNN_set_title", 12 "-NNN_set_title", 24 beginning with "kx";
  names of 11 to 60 characters from a-z, 0-9, "_" and "-";
  entry 67 (listed as #067) is "557_christmas-1_jingle_bells";
  images of 84 to 433 bytes; images and names together take 84208 bytes.

Run it from anywhere: python3 make_library.py (it writes beside itself).
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
BLOB_SIZE = 84208
MIN_IMAGE, MAX_IMAGE = 84, 433

# Sets of the numbered catalogue, in catalogue order; numbers run on from 491, so that
# "christmas-1" starts at 557 as the 67th entry.
CATALOGUE = [
    ("folk-1", ["green_meadow", "the_miller", "river_song", "old_bridge", "shepherd_call",
                "harvest_dance", "morning_bell", "the_wanderer", "little_brook", "spring_round"]),
    ("folk-2", ["village_fair", "fiddlers_reel", "candle_waltz", "north_wind", "the_ferryman",
                "blue_hills", "cradle_tune", "apple_tree", "sailors_hornpipe", "evening_star"]),
    ("children-1", ["counting_song", "the_little_train", "ducks_on_parade", "rainy_day",
                    "sleepy_bear", "clap_along", "the_alphabet", "happy_birthday_tune",
                    "five_little_frogs", "hide_and_seek"]),
    ("classics-1", ["minuet_in_g_style", "ode_in_c", "little_night_tune", "spring_allegro",
                    "rondo_alla_marcia", "the_swan_theme", "canon_in_d_style",
                    "trumpet_voluntary_style", "gavotte", "largo"]),
    ("classics-2", ["bourree", "sarabande", "air_on_a_string", "barcarolle", "nocturne_no2",
                    "waltz_of_the_flowers_style", "habanera_style", "serenade", "pavane",
                    "toccata_intro"]),
    ("dance-1", ["cha_cha_one", "samba_street", "tango_night", "polka_dots", "mambo_no1",
                 "disco_lights", "twist_again", "swing_time", "bossa_breeze", "rumba_sun"]),
    ("rag", ["hop"]),  # the shortest name of the library: 11 characters
    ("marches-1", ["parade_ground", "the_drum_major", "brass_on_main_street", "victory_lane",
                   "colonel_march"]),
    ("christmas-1", ["jingle_bells", "silent_night", "deck_the_halls", "o_christmas_tree",
                     "joy_to_the_world", "we_wish_you_a_merry_christmas", "good_king_wenceslas",
                     "the_first_noel", "away_in_a_manger", "o_come_all_ye_faithful"]),
    ("christmas-2", ["hark_the_herald", "angels_we_have_heard", "up_on_the_housetop",
                     "jolly_old_nicholas", "o_holy_night", "the_holly_and_the_ivy",
                     "coventry_carol", "in_the_bleak_midwinter", "here_we_come_a_wassailing",
                     "we_three_kings"]),
    ("lullabies-1", ["brahms_cradle_song", "twinkle_twinkle", "hush_little_baby",
                     "rock_a_bye", "all_the_pretty_horses",
                     "sleep_little_one_the_moon_is_over_the_hills2"]),  # 60 characters
    ("step-by-step-1", ["lesson1a", "lesson1b", "lesson2a", "lesson2b", "lesson3a", "lesson3b",
                        "lesson4a", "lesson4b", "lesson5a", "lesson5b", "lesson6a", "lesson6b"]),
    ("step-by-step-2", ["lesson7a", "lesson7b", "lesson8a", "lesson8b", "lesson9a", "lesson9b",
                        "lesson10a", "lesson10b", "lesson11a", "lesson11b", "lesson12a",
                        "lesson12b"]),
    ("rhythm-1", ["rock_8beat", "rock_16beat", "shuffle", "slow_rock", "country", "reggae",
                  "march_beat", "waltz_beat", "jazz_waltz", "big_band", "funk", "latin_beat"]),
    ("pop-1", ["summer_drive", "city_lights", "paper_planes", "neon_heart", "midnight_bus",
               "golden_hour", "weekend_plans", "radio_days", "starlit_road", "open_window"]),
    ("hymns-1", ["amazing_grace", "abide_with_me", "morning_has_broken", "be_thou_my_vision",
                 "rock_of_ages", "holy_holy_holy", "all_creatures", "old_hundredth"]),
    ("jazz-1", ["blue_monk_style", "autumn_street", "take_five_style", "night_in_a_cafe",
                "saint_louis_blues", "maple_leaf_rag", "the_entertainer", "basin_street",
                "when_the_saints", "a_train_style"]),
    ("world-1", ["sakura_sakura", "la_cucaracha", "greensleeves", "kalinka", "funiculi_funicula",
                 "o_sole_mio", "santa_lucia", "la_paloma", "hava_nagila", "auld_lang_syne",
                 "danny_boy", "scarborough_fair", "loch_lomond", "waltzing_matilda"]),
    ("songbook-1", ["oh_susanna", "camptown_races", "home_on_the_range", "red_river_valley",
                    "clementine", "yankee_doodle", "she_will_be_coming", "the_ash_grove",
                    "londonderry_air", "shenandoah"]),
]

# Entries that the catalogue lists without a number of its own ("-NNN").
UNNUMBERED = [
    ("german-1", ["guten_abend_gute_nacht", "alle_meine_entchen", "kommt_ein_vogel_geflogen",
                  "hanschen_klein", "der_mond_ist_aufgegangen", "morgen_kommt_der_weihnachtsmann"]),
    ("french-1", ["frere_jacques", "au_clair_de_la_lune", "sur_le_pont_d_avignon",
                  "a_la_claire_fontaine", "il_etait_une_bergere", "cadet_rousselle"]),
]

# Cards of the kx model family: their own set designation, no catalogue prefix.
KX = ["kx%02d_%s" % (i + 1, t) for i, t in enumerate([
    "demo_song", "pianist_intro", "organ_intro", "strings_intro", "guitar_intro", "drum_intro",
    "bass_line", "arpeggio", "chord_study", "scale_study", "accomp_pop", "accomp_latin",
    "accomp_jazz", "accomp_waltz", "accomp_march", "accomp_rock", "accomp_ballad",
    "accomp_country", "duet_one", "duet_two", "trio_one", "ensemble", "finale", "ending"])]


def entry_names():
    names = []
    number = 491
    for set_name, titles in CATALOGUE:
        for title in titles:
            names.append("%03d_%s_%s" % (number, set_name, title))
            number += 1
    assert len(names) == 180, len(names)
    number = 270
    for set_name, titles in UNNUMBERED:
        for title in titles:
            names.append("-%03d_%s_%s" % (number, set_name, title))
            number += 1
    names += KX
    return names


def crc16_ccitt(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def image_lengths(count, total, rng):
    """Lengths in [MIN_IMAGE, MAX_IMAGE] that add up to total, both ends and 355 present."""
    lengths = [rng.randint(250, MAX_IMAGE) for _ in range(count)]
    fixed = {0: 355, 1: MIN_IMAGE, count - 1: MAX_IMAGE}
    for i, n in fixed.items():
        lengths[i] = n
    free = [i for i in range(count) if i not in fixed]
    diff = total - sum(lengths)
    while diff != 0:
        i = rng.choice(free)
        step = 1 if diff > 0 else -1
        if MIN_IMAGE < lengths[i] + step < MAX_IMAGE:
            lengths[i] += step
            diff -= step
    return lengths


def make_image(entry_number, name, length):
    label = ("STRIMELO SAMPLE #%03d %s\n" % (entry_number, name)).encode("ascii")
    body = bytearray(label)
    state = entry_number * 2654435761 & 0xFFFF
    while len(body) < length - 2:
        state = (state * 25173 + 13849) & 0xFFFF
        body.append(state >> 8)
    crc = crc16_ccitt(body)
    return bytes(body) + bytes([crc >> 8, crc & 0xFF])


def main():
    names = entry_names()
    assert len(names) == 216 and len(set(names)) == 216
    assert names[66] == "557_christmas-1_jingle_bells", names[66]
    assert min(map(len, names)) == 11 and max(map(len, names)) == 60
    rng = random.Random(1216)
    lengths = image_lengths(len(names), BLOB_SIZE - sum(map(len, names)), rng)
    images_dir = os.path.join(HERE, "images")
    os.makedirs(images_dir, exist_ok=True)
    with open(os.path.join(HERE, "names.txt"), "w", newline="\n") as f:
        f.write("\n".join(names) + "\n")
    for i, (name, length) in enumerate(zip(names, lengths)):
        with open(os.path.join(images_dir, "%03d.bin" % (i + 1)), "wb") as f:
            f.write(make_image(i + 1, name, length))


if __name__ == "__main__":
    main()
