#!/bin/sh
# Regenerates the pictures that the program embeds and installs: the window
# backgrounds, the program icon, the preview placeholder, the About logo and
# the desktop icons. The results are committed, so building the program never
# needs this script nor ImageMagick; run it only after changing a picture.
#
# Needs Debian's ImageMagick 6 (/usr/bin/convert, /usr/bin/identify; set
# CONVERT and IDENTIFY to use others) and a C++20 compiler (CXX, default g++)
# for tools/IconAssembler.cpp, which writes the icons and the bitmap with the
# exact bit depths and palettes: ImageMagick chooses those by itself.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
CONVERT=${CONVERT:-/usr/bin/convert}
IDENTIFY=${IDENTIFY:-/usr/bin/identify}
CXX=${CXX:-g++}

for tool in "$CONVERT" "$IDENTIFY"; do
    if ! "$tool" -version 2>/dev/null | grep -q ImageMagick; then
        echo "make-resources.sh: $tool is not ImageMagick (apt-get install imagemagick)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

"$CXX" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror \
    -o "$work/IconAssembler" "$here/tools/IconAssembler.cpp"

# The window's colours: pale blue 212,222,244 and dark blue 66,77,129.
pale='#D4DEF4'
dark='#424D81'
sky='#DCE5F8'
hill='#8391CC'
sun='#F2B632'
glint='rgba(120,136,200,0.35)'

# star X Y R: MVG for a four-pointed glint centred on X,Y with arms of R.
star() {
    r=$(($3 / 4)); [ "$r" -ge 1 ] || r=1
    echo "polygon $1,$(($2 - $3)) $(($1 + r)),$(($2 - r)) $(($1 + $3)),$2 $(($1 + r)),$(($2 + r))" \
         "$1,$(($2 + $3)) $(($1 - r)),$(($2 + r)) $(($1 - $3)),$2 $(($1 - r)),$(($2 - r))"
}

# ---- Backgrounds. Light everywhere, because dark-blue labels, a list and
# buttons sit on them; the glints go where no control covers them.
jpeg() {  # OUT CONVERT-ARGUMENTS...
    out=$1; shift
    "$CONVERT" "$@" -strip -sampling-factor 1x1 -quality 92 "$out"
}

# Main window, 370 x 220: the bottom band (check box and status line) is the
# flat pale blue that the check box itself is painted with.
jpeg "$work/MainForm.jpg" \( -size 370x160 gradient:'#F6F8FE'-"$pale" \) \( -size 370x60 xc:"$pale" \) -append \
    \( -size 370x220 xc:none \
       -fill 'rgba(255,255,255,0.45)' -draw 'ellipse 60,10 150,70 0,360' \
       -fill 'rgba(66,77,129,0.07)' -draw 'ellipse 360,150 170,110 0,360' \
       -fill 'rgba(66,77,129,0.05)' -draw 'ellipse 250,230 200,60 0,360' -blur 0x12 \) -composite \
    \( -size 370x220 xc:none -fill "$glint" \
       -draw "$(star 62 28 14) $(star 92 14 7) $(star 34 46 5)" -blur 0x0.6 \) -composite

# Folder chooser, 281 x 306: glints in the corner left of the OK button,
# fainter here because the gradient is already at its darkest there.
jpeg "$work/DirForm.jpg" \( -size 281x306 gradient:'#F7F9FE'-"$pale" \) \
    \( -size 281x306 xc:none \
       -fill 'rgba(66,77,129,0.04)' -draw 'ellipse 300,330 180,90 0,360' \
       -fill 'rgba(255,255,255,0.5)' -draw 'ellipse 0,0 150,80 0,360' -blur 0x14 \) -composite \
    \( -size 281x306 xc:none -fill 'rgba(120,136,200,0.25)' \
       -draw "$(star 40 288 10) $(star 64 278 5) $(star 20 276 4)" -blur 0x0.6 \) -composite

# About box, 320 x 200 (its window shows the top-left 305 x 180): glints
# below the logo, clear of the text.
jpeg "$work/InfoForm.jpg" \( -size 320x200 gradient:'#FAFBFF'-'#DCE4F6' \) \
    \( -size 320x200 xc:none \
       -fill 'rgba(66,77,129,0.08)' -draw 'ellipse 330,210 150,80 0,360' \
       -fill 'rgba(212,222,244,0.9)' -draw 'ellipse -10,-10 60,60 0,360' -blur 0x10 \) -composite \
    \( -size 320x200 xc:none -fill "$glint" \
       -draw "$(star 32 160 10) $(star 56 150 5) $(star 16 144 4)" -blur 0x0.6 \) -composite

# ---- The icon: a dark-blue picture frame holding a sky, two hills and a sun,
# with a glint on its corner. Drawn on a 256 grid; smaller sizes get a thicker
# frame so that it survives the downscaling.
icon_master() {  # BORDER WITH_GLINT OUT
    b=$1; l=$((24 + b)); t=$((40 + b)); r=$((232 - b)); bt=$((216 - b))
    mvg="fill $dark roundrectangle 24,40 232,216 22,22
fill $sky rectangle $l,$t $r,$bt
fill $sun circle 162,$((t + 34)) 162,$((t + 52))
fill $hill polygon $l,$bt $l,$((bt - 40)) 100,$((bt - 92)) 150,$((bt - 50)) $r,$((bt - 70)) $r,$bt
fill $dark polygon $l,$bt $l,$((bt - 24)) 76,$((bt - 60)) 128,$((bt - 16)) 168,$((bt - 44)) $r,$((bt - 8)) $r,$bt"
    if [ "$2" = 1 ]; then
        mvg="$mvg
fill #FFFFFF stroke $dark stroke-width 7 polygon 212,6 222,34 250,44 222,54 212,82 202,54 174,44 202,34"
    fi
    "$CONVERT" -size 256x256 xc:none -draw "$mvg" "PNG32:$3"
}

# At 16 pixels every edge sits on the pixel grid (16 units to a pixel) and
# the glint is left out: it would be a smudge.
"$CONVERT" -size 256x256 xc:none -draw "fill $dark roundrectangle 0,32 255,239 24,24
fill $sky rectangle 32,64 223,207
fill $sun circle 168,104 168,132
fill $hill polygon 32,208 32,176 96,128 144,176 224,128 224,208
fill $dark polygon 32,208 32,192 80,150 128,192 176,160 224,200 224,208" "PNG32:$work/master16.png"
icon_master 26 1 "$work/master32.png"
icon_master 24 1 "$work/master48.png"
icon_master 20 1 "$work/master256.png"

"$CONVERT" "$work/master16.png" -filter Box -resize 16x16 "PNG32:$work/icon16.png"
"$CONVERT" "$work/master32.png" -resize 32x32 "PNG32:$work/icon32.png"
"$CONVERT" "$work/master48.png" -resize 48x48 "PNG32:$work/icon48.png"
for n in 64 128; do
    "$CONVERT" "$work/master256.png" -resize ${n}x$n "PNG32:$work/icon$n.png"
done
cp "$work/master256.png" "$work/icon256.png"

# raw SIZE BITS: the icon's pixels for IconAssembler. Palette images get
# 2^BITS - 1 colours (the last entry is black for the transparent pixels) and
# a yes-or-no alpha; half-transparent edges are blended onto the frame's blue.
raw() {
    in="$work/icon$1.png"; out="$work/icon$1-$2.rgba"
    if [ "$2" = 32 ]; then
        "$CONVERT" "$in" -depth 8 "rgba:$out"
    else
        "$CONVERT" "$in" -background "$dark" -alpha remove +dither -colors $(((1 << $2) - 1)) \
            \( "$in" -alpha extract -threshold 50% \) -alpha off -compose CopyOpacity -composite \
            -depth 8 "rgba:$out"
    fi
    echo "$1x$1:$2:$out"
}

"$work/IconAssembler" ico "$work/Glintrove.ico" \
    "$(raw 16 4)" "$(raw 16 8)" "$(raw 16 32)" "$(raw 32 8)" "$(raw 32 32)" "$(raw 48 8)" "$(raw 48 32)"
"$work/IconAssembler" ico "$work/Logo.ico" "$(raw 32 8)"

# ---- The preview placeholder, 96 x 96, 8 bits, 21 colours: the icon's
# motif as a faint outline on the pale blue, so an empty preview looks
# intentional. Its colours are counted, not quantized: 17 gradient bands
# (nearest-neighbour stretched, so each stays one colour) and 4 motif colours
# drawn without antialiasing.
"$CONVERT" -size 1x17 gradient:'#EEF2FB'-"$pale" -sample 96x96! +antialias \
    -draw "fill none stroke #B8C4EA stroke-width 1 rectangle 0,0 95,95
fill none stroke #A9B6E0 stroke-width 3 roundrectangle 24,28 72,68 4,4
fill #E9DDB8 circle 58,40 58,45
fill #C3CDEE polygon 27,66 27,58 40,46 52,56 69,49 69,66" \
    -depth 8 "rgba:$work/placeholder.rgba"
"$work/IconAssembler" bmp "$work/Placeholder.bmp" 96x96 21 "$work/placeholder.rgba"

# ---- Check what the program relies on before anything replaces the
# committed files.
check() {  # FILE EXPECTED-IDENTIFY-OUTPUT
    got=$("$IDENTIFY" -format '%m %wx%h\n' "$1" | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$2" ]; then
        echo "make-resources.sh: $1 is '$got', expected '$2'" >&2
        exit 1
    fi
}
check "$work/MainForm.jpg" "JPEG 370x220"
check "$work/DirForm.jpg" "JPEG 281x306"
check "$work/InfoForm.jpg" "JPEG 320x200"
check "$work/Glintrove.ico" "ICO 16x16 ICO 16x16 ICO 16x16 ICO 32x32 ICO 32x32 ICO 48x48 ICO 48x48"
check "$work/Logo.ico" "ICO 32x32"
check "$work/Placeholder.bmp" "BMP3 96x96"
colours=$("$IDENTIFY" -format '%k' "$work/Placeholder.bmp")
[ "$colours" = 21 ] || { echo "make-resources.sh: the placeholder has $colours colours" >&2; exit 1; }

mkdir -p "$here/images" "$here/icons"
for f in MainForm.jpg DirForm.jpg InfoForm.jpg Glintrove.ico Logo.ico Placeholder.bmp; do
    mv "$work/$f" "$here/images/$f"
done
for n in 16 32 48 64 128 256; do
    "$CONVERT" "$work/icon$n.png" -strip -define png:exclude-chunks=date,time \
        "PNG32:$here/icons/glintrove-$n.png"
done
echo "make-resources.sh: pictures written to $here/images and $here/icons"
