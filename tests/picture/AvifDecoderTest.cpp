// Tests of the Avif decoder: filled in with the decoder.
