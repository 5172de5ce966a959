// Tests of the Gif decoder: filled in with the decoder.
