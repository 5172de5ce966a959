// Tests of the Svg decoder: filled in with the decoder.
